#include "memory/larr.h"

#include <cstring>
#include <new>

#include "memory/heap.h"
#include "support/contract.h"
#include "support/exitchain.h"

LArrState& LArr() {
    static LArrState state;
    return state;
}

namespace {

constexpr std::uint32_t kHeaderBytes = 26;   // the header as the size accounting counts it
constexpr std::uint32_t kPageOverhead = 34;  // a page's descriptor and list share

std::uint32_t PageHandle(TLArr* a, std::uint32_t page) {
    return static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(ListData(a->Pages, static_cast<std::int32_t>(page))));
}

// Address of element (row, col), or nil when its page cannot be had. Keeps the
// page locked and cached until another page is needed.
unsigned char* ElementAddress(TLArr* a, std::int32_t row, std::int32_t col) {
    std::int64_t k = (std::int64_t{row} - 1) * a->Cols + col;
    // Below 1 the address would lie before the first page; that is out of range too.
    if (k < 1 || k > std::int64_t{a->Cols} * a->Rows) RunError(201);
    std::uint32_t page = LArrPageOf(a, k);
    std::uint32_t slot = LArrSlotOf(a, k);
    void* base = nullptr;
    if (page == a->CachePage && a->CachePage != 0 && a->CachePtr != nullptr) {
        base = a->CachePtr;
    } else {
        if (a->CachePage != 0) UnlockVMM(a->CacheHandle);
        std::uint32_t h = PageHandle(a, page);
        std::uint16_t locked = LockVMM(h);
        GetPtrVMM(base, h);
        if (locked == 0) {
            a->CachePage = page;
            a->CachePtr = base;
            a->CacheHandle = h;
        } else {
            a->CachePage = 0;
            a->CachePtr = nullptr;
            a->CacheHandle = 0;
        }
    }
    if (base == nullptr) return nullptr;
    return static_cast<unsigned char*>(base) + std::size_t{slot - 1} * a->ElemSize;
}

}  // namespace

std::uint32_t LArrPageOf(const TLArr* a, std::int64_t k) {
    return static_cast<std::uint32_t>((k + a->PerPage - 1) / a->PerPage);
}

std::uint32_t LArrSlotOf(const TLArr* a, std::int64_t k) {
    std::uint32_t slot = static_cast<std::uint32_t>(k % a->PerPage);
    return slot == 0 ? a->PerPage : slot;
}

void LArrNew(TLArr*& a, std::uint32_t rows, std::uint32_t cols, std::uint16_t elemSize) {
    a = nullptr;
    void* memory = GetMem(sizeof(TLArr));
    if (memory == nullptr) return;
    auto* arr = new (memory) TLArr{};
    ListNew(arr->Pages);
    if (arr->Pages == nullptr) {
        arr->~TLArr();
        FreeMem(memory, sizeof(TLArr));
        return;
    }
    arr->Cols = cols;
    arr->Rows = rows;
    arr->ElemSize = elemSize;
    // An array of elements of no size has no pages (a release build makes it so).
    const bool sized = ContractHolds(elemSize != 0, "LArrNew: the element size is 0");
    std::uint16_t perPage = sized ? static_cast<std::uint16_t>(LArr().PageSize / elemSize) : 0;
    arr->PerPage = perPage == 0 ? 1 : perPage;

    std::uint64_t total = std::uint64_t{cols} * rows * elemSize;
    std::uint64_t pageBytes = std::uint64_t{arr->PerPage} * elemSize;
    std::uint64_t pages = pageBytes == 0 ? 0 : (total + pageBytes - 1) / pageBytes;
    for (std::uint64_t i = 1; i <= pages; ++i) {
        bool last = i == pages;
        std::uint64_t bytes = last ? total - (pages - 1) * pageBytes : pageBytes;
        // A page is always one block: elements are read through a single address.
        std::uint32_t h = 0;
        AllocVMM(h, static_cast<std::uint16_t>(bytes), last ? LArrLastTag : LArrTag);
        ListAppendRef(arr->Pages, reinterpret_cast<void*>(std::uintptr_t{h}), 0);
    }
    a = arr;
}

void LArrDispose(TLArr*& a) {
    if (!LArrValid(a)) return;
    for (std::int32_t i = 1; a->Pages != nullptr && i <= a->Pages->Count; ++i) {
        std::uint32_t h = PageHandle(a, static_cast<std::uint32_t>(i));
        FreeChainVMM(h);
    }
    ListFree(a->Pages);
    a->~TLArr();
    FreeMem(a, sizeof(TLArr));
    a = nullptr;
}

void LArrGet(TLArr* a, std::int32_t row, std::int32_t col, void* elem) {
    if (a == nullptr || a->Pages == nullptr) return;
    unsigned char* p = ElementAddress(a, row, col);
    if (p != nullptr)
        std::memcpy(elem, p, a->ElemSize);
    else
        std::memset(elem, 0, a->ElemSize);
}

void LArrPut(TLArr* a, std::int32_t row, std::int32_t col, const void* elem) {
    if (a == nullptr || a->Pages == nullptr) return;
    unsigned char* p = ElementAddress(a, row, col);
    if (p != nullptr) std::memcpy(p, elem, a->ElemSize);
}

std::uint32_t LArrMemSize(TLArr* a) {
    if (a == nullptr) return 0;
    std::uint32_t bytes = kHeaderBytes + static_cast<std::uint32_t>(ListMemSize(a->Pages));
    for (std::int32_t i = 1; a->Pages != nullptr && i <= a->Pages->Count; ++i) {
        std::uint32_t h = PageHandle(a, static_cast<std::uint32_t>(i));
        std::uint16_t code = VMM().VMMError;
        TMemDesc* d = FindVMM(h);
        VMM().VMMError = code;  // a size query leaves the manager's state alone
        bytes += (d != nullptr ? d->Size : 0) + kPageOverhead;
    }
    return bytes;
}

bool LArrValid(TLArr* a) {
    return a != nullptr && !InSystemArea(a, LArrMemSize(a));
}
