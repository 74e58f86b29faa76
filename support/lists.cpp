/*
 * Keeps lists of data blocks and text lines as singly linked rings: the last item's Next leads
 * back to First, so walks are bounded by Count and not by a null link. Each head also holds a
 * cursor, Cur with its position CurIndex, which ListNode moves and which insertions and deletions
 * must keep in step with the ring. Errors go to the head's ErrorCode, or to the shared ListError
 * when there is no head. An item with Size above 0 owns its data, which has to come from
 * ListAllocData; Size 0 marks a borrowed pointer.
 */
#include "support/lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/contract.h"
#include "support/exitchain.h"
#include "support/strutil.h"

namespace {

// Fixed figures for ListMemSize, independent of sizeof, so changing the records does not change
// the reported size.
constexpr std::int32_t kHeaderBytes = 28;
constexpr std::int32_t kNodeBytes = 14;

std::string PlainCopy(std::string_view text, int from, int count) {
    if (count <= 0) return {};
    // Columns count from 1, and a start below 1 is moved to 1 without shortening the count:
    // "ABCDE" from 2 for 3 gives "BCD", from 0 for 2 gives "AB".
    std::size_t start = static_cast<std::size_t>(std::max(from, 1) - 1);
    if (start >= text.size()) return {};
    return std::string(text.substr(start, static_cast<std::size_t>(count)));
}

// The unit's state: what the rest of the system reads, and the column cutter.
struct ListsRecord {
    ListsState pub;
    ListHotCopyFunc hotCopy = PlainCopy;
};

ListsRecord& S() {
    static ListsRecord record;
    return record;
}

// Reports a nil list; true when the operation may go on.
bool Usable(const TListHead* l) {
    if (l) return true;
    // A nil list has no head to hold ErrorCode, hence the shared field.
    Lists().ListError = leNilList;
    return false;
}

void FreeOwnedData(TListNode* node) {
    // Size 0 means the data belongs to someone else and is left alone.
    if (node->Size > 0) ListFreeData(node->Data, node->Size);
}

// Frees every item record (and, with freeData, the owned data) and empties the
// list. Stops with 900 when the chain ends before Count items.
void EmptyList(TListHead* l, bool freeData) {
    TListNode* node = l->First;
    for (std::int32_t k = 0; k < l->Count; ++k) {
        if (!node) {
            l->ErrorCode = leChainBroken;
            return;
        }
        // Read before the record is deleted, since the link goes with it.
        TListNode* next = node->Next;
        if (freeData) FreeOwnedData(node);
        delete node;
        node = next;
    }
    l->First = nullptr;
    l->Cur = nullptr;
    l->CurIndex = 0;
    l->Position = 0;
    l->Count = 0;
    l->ErrorCode = 0;
}

// Takes the item at i (already checked to be 1..Count) out of the ring and
// returns its record; the cursor goes to the item before it.
TListNode* Unlink(TListHead* l, std::int32_t i) {
    TListNode* node;
    if (l->Count == 1) {
        node = l->First;
        l->First = nullptr;
        l->Cur = nullptr;
        l->CurIndex = 0;
    } else if (i == 1) {
        // The last item links to the first, so removing item 1 has to redirect that link as well
        // as First. The cursor stays on the last item, whose position drops by one: of 5 items it
        // was the fifth and becomes the fourth.
        TListNode* last = ListNode(l, l->Count);
        node = l->First;
        last->Next = node->Next;
        l->First = node->Next;
        l->Cur = last;
        l->CurIndex = l->Count - 1;
    } else {
        TListNode* pred = ListNode(l, i - 1);
        node = pred->Next;
        pred->Next = node->Next;
        l->Cur = pred;
        l->CurIndex = i - 1;
    }
    --l->Count;
    l->ErrorCode = 0;
    node->Next = nullptr;
    return node;
}

// Sets the error for a delete at i; true when i names an item.
bool CheckDeletePosition(TListHead* l, std::int32_t i) {
    // Unlike ListNode, deleting does not wrap: Count + 1 is an error here and does not mean item
    // 1.
    if (i < 1) {
        l->ErrorCode = leBelowOne;
    } else if (l->Count == 0) {
        l->ErrorCode = leEmpty;
    } else if (i > l->Count) {
        l->ErrorCode = leDeleteBeyond;
    } else {
        return true;
    }
    return false;
}

}  // namespace

void ListsInit() {
    NoteUnitStart("Lists");
    // Replaces the whole record, so a column cutter set earlier gives way to PlainCopy too.
    S() = ListsRecord{};
}

ListsState& Lists() {
    return S().pub;
}

void* ListAllocData(std::size_t size) {
    // malloc may return null for 0 bytes; asking for at least 1 keeps null as the sign of failure.
    return std::malloc(size ? size : 1);
}

void ListFreeData(void* data, std::size_t /*size*/) {
    std::free(data);
}

// ---- Lists ----------------------------------------------------------------------------

void ListNew(TListHead*& l) {
    // Whatever pointer l held is overwritten, not freed.
    l = new (std::nothrow) TListHead{};
    if (!l) Lists().ListError = leNilList;
}

void ListDispose(TListHead*& l) {
    if (!Usable(l)) return;
    ListClear(l);
    delete l;
    // Cleared so that a second call reports a nil list instead of freeing the head twice.
    l = nullptr;
}

// Unlike ListDispose, leaves the items' data allocated, for use when other code still holds it.
void ListFree(TListHead*& l) {
    if (!Usable(l)) return;
    ListDeleteAll(l);
    delete l;
    l = nullptr;
}

void ListClear(TListHead* l) {
    if (Usable(l)) EmptyList(l, true);
}

void ListDeleteAll(TListHead* l) {
    if (Usable(l)) EmptyList(l, false);
}

// ---- Items -------------------------------------------------------------------------------

TListNode* ListNode(TListHead* l, std::int32_t i) {
    if (!Usable(l)) return nullptr;
    if (l->Count == 0) {
        l->ErrorCode = leEmpty;
        return nullptr;
    }
    // Repeated access to the same item costs no walk; ErrorCode is left as it was on this path.
    if (l->CurIndex != 0 && i == l->CurIndex) return l->Cur;
    // Positions wrap like a ring (kept: callers rely on Count + 1 being item 1).
    if (i > l->Count) i = (i - 1) % l->Count + 1;
    // Only the upper end wraps: with Count 5, position 6 became 1 and 12 became 2 above, while 0
    // and negative positions become 1.
    if (i < 1) i = 1;
    TListNode* node;
    std::int32_t steps;
    // Links lead forwards only, so the cursor helps when it lies before i. From cursor 40, item 43
    // takes 3 steps, but item 39 takes 38 steps from First.
    if (l->CurIndex != 0 && l->CurIndex < i) {
        node = l->Cur;
        steps = i - l->CurIndex;
    } else {
        node = l->First;
        steps = i - 1;
    }
    for (; steps > 0 && node; --steps) node = node->Next;
    if (!node) {
        l->ErrorCode = leChainBroken;
        return nullptr;
    }
    l->CurIndex = i;
    l->Cur = node;
    l->ErrorCode = 0;
    return node;
}

void* ListData(TListHead* l, std::int32_t i) {
    TListNode* node = ListNode(l, i);
    // Null may mean that no item was found or that the item holds no data; ListNode tells the two
    // apart.
    return node ? node->Data : nullptr;
}

TListNode* ListMakeNode(void* data, std::uint32_t size) {
    TListNode* node = new (std::nothrow) TListNode{};
    if (node) {
        node->Data = data;
        node->Size = size;
    }
    return node;
}

TListNode* ListInsertNode(TListHead* l, TListNode* item, std::int32_t i) {
    if (!Usable(l)) return nullptr;
    // Callers whose allocation failed pass nullptr on purpose, to have leNoItem recorded.
    if (!item) {
        l->ErrorCode = leNoItem;
        return nullptr;
    }
    if (i < 1) {
        l->ErrorCode = leBelowOne;
        return nullptr;
    }
    // Callers insert at 1 .. Count + 1; a release build appends a later position, so
    // that the cursor always names the item.
    if (!ContractHolds(i <= l->Count + 1, "ListInsertNode: the position is past Count + 1"))
        i = l->Count + 1;
    if (l->Count == 0) {
        l->First = item;
        // A single item links to itself, which keeps the ring closed.
        item->Next = item;
    } else {
        // Positions 1 and Count + 1 both lie between the last item and the first. With 3 items,
        // inserting at 1 or at 4 links behind item 3; only moving First tells them apart.
        TListNode* pred = ListNode(l, i == 1 ? l->Count : i - 1);
        item->Next = pred->Next;
        pred->Next = item;
        if (i == 1) l->First = item;
    }
    ++l->Count;
    // Items from i onwards have moved up by one, so the old cursor position could be wrong; the
    // new item is known to stand at i.
    l->Cur = item;
    l->CurIndex = i;
    l->ErrorCode = 0;
    return item;
}

TListNode* ListInsert(TListHead* l, void* data, std::uint32_t size, std::int32_t i) {
    if (!Usable(l)) return nullptr;
    TListNode* node = ListMakeNode(data, size);
    TListNode* inserted = ListInsertNode(l, node, i);
    // Only the record is deleted when the insertion is refused. The data stays with the caller,
    // which is why ListAppendCopy and ListInsertStr free theirs.
    if (!inserted) delete node;
    return inserted;
}

void ListAppendRef(TListHead* l, void* data, std::uint32_t size) {
    // The pointer itself is stored. With a size above 0 the list becomes its owner and ListClear
    // will free it.
    if (Usable(l)) ListInsert(l, data, size, l->Count + 1);
}

void ListAppendCopy(TListHead* l, const void* data, std::uint32_t size) {
    if (!Usable(l)) return;
    if (size == 0) {
        // Stores a null pointer, not the caller's, since there is nothing to copy.
        ListInsert(l, nullptr, 0, l->Count + 1);
        return;
    }
    void* copy = ListAllocData(size);
    if (!copy) {
        ListInsertNode(l, nullptr, l->Count + 1);
        return;
    }
    std::memcpy(copy, data, size);
    if (!ListInsert(l, copy, size, l->Count + 1)) ListFreeData(copy, size);
}

void ListDelete(TListHead* l, std::int32_t i, bool freeData) {
    if (!Usable(l) || !CheckDeletePosition(l, i)) return;
    TListNode* node = Unlink(l, i);
    if (freeData) FreeOwnedData(node);
    delete node;
}

// The record itself moves, so a pointer to it held elsewhere stays valid.
void ListMoveLast(TListHead* l, std::int32_t i) {
    if (!Usable(l) || !CheckDeletePosition(l, i)) return;
    TListNode* node = Unlink(l, i);
    // Unlink has lowered Count, so Count + 1 is the old last position: moving item 2 of 1 2 3 4
    // gives 1 3 4 2.
    ListInsertNode(l, node, l->Count + 1);
}

// ---- Text lines -------------------------------------------------------------------------

void ListInsertStr(TListHead* l, std::string_view s, std::int32_t i) {
    if (!Usable(l)) return;
    // The text is cut to StrCapacity and stored behind a length byte: "abc" becomes 3, a, b, c
    // with Size 4. An empty line still has Size 1, so its block is owned and freed.
    const std::size_t len = std::min(s.size(), StrCapacity);
    auto* block = static_cast<unsigned char*>(ListAllocData(len + 1));
    if (!block) {
        ListInsertNode(l, nullptr, i);
        return;
    }
    block[0] = static_cast<unsigned char>(len);
    if (len) std::memcpy(block + 1, s.data(), len);
    const auto size = static_cast<std::uint32_t>(len + 1);
    if (!ListInsert(l, block, size, i)) ListFreeData(block, size);
}

void ListAddStr(TListHead* l, std::string_view s) {
    if (Usable(l)) ListInsertStr(l, s, l->Count + 1);
}

std::string ListGetStr(TListHead* l, std::int32_t i) {
    if (!Usable(l)) return {};
    // No wrap here: a line past the end reads as empty, as readers of text expect.
    if (i < 1 || i > l->Count) return {};
    TListNode* node = ListNode(l, i);
    if (!node || !node->Data) return {};
    const auto* bytes = static_cast<const unsigned char*>(node->Data);
    std::size_t len = bytes[0];
    // The length byte is not believed beyond the block's own size. A borrowed item has no size to
    // compare with, so there its length byte decides alone.
    if (node->Size > 0) len = std::min<std::size_t>(len, node->Size - 1);
    return std::string(reinterpret_cast<const char*>(bytes + 1), len);
}

void ListPutStr(TListHead* l, std::string_view s, std::int32_t i) {
    if (!Usable(l)) return;
    // At Count + 1 the deletion only sets an error, and the insertion then appends the line and
    // clears it, so the call also works as an append.
    ListDelete(l, i, true);
    ListInsertStr(l, s, i);
}

// ---- Whole lists -------------------------------------------------------------------------

void ListCopy(TListHead* src, TListHead*& dst) {
    // Set first, so that dst is null when the copy cannot start. A list it pointed to before is
    // not freed.
    dst = nullptr;
    if (!Usable(src)) return;
    ListNew(dst);
    if (!dst) return;
    // Walks the links directly, which leaves the source's cursor and ErrorCode untouched. Borrowed
    // items are shared with the copy, owned data is duplicated.
    TListNode* node = src->First;
    for (std::int32_t k = 0; k < src->Count && node; ++k, node = node->Next) {
        if (node->Size > 0)
            ListAppendCopy(dst, node->Data, node->Size);
        else
            ListAppendRef(dst, node->Data, 0);
    }
}

void ListCutColumns(TListHead* l, TListHead*& dst, std::uint16_t fromCol, std::uint16_t firstLine,
                    std::uint16_t toCol, std::uint16_t lastLine) {
    dst = nullptr;
    if (!Usable(l)) return;
    ListNew(dst);
    if (!dst) return;
    // Both columns are included: 3 to 7 is 5 characters. A toCol before fromCol gives 0 or less,
    // for which PlainCopy returns an empty string.
    const int count = int{toCol} - int{fromCol} + 1;
    // The counter is an int because a 16-bit one would wrap at lastLine 65535 and never end. Lines
    // outside the list are added as empty ones, so later lines keep their row in the result.
    for (int line = firstLine; line <= lastLine; ++line) {
        if (line >= 1 && line <= l->Count)
            ListAddStr(dst, S().hotCopy(ListGetStr(l, line), fromCol, count));
        else
            ListAddStr(dst, "");
    }
}

void SetListHotCopy(ListHotCopyFunc func) {
    // Null restores PlainCopy, so ListCutColumns can call the cutter without a test.
    S().hotCopy = func ? func : PlainCopy;
}

std::int32_t ListMemSize(TListHead* l) {
    if (!Usable(l)) return 0;
    // Summed in 64 bits and capped at the end, so huge lists cannot overflow. Two items of 4 and
    // 10 bytes give 28 + 18 + 24 = 70; a borrowed item adds just its 14.
    std::int64_t total = kHeaderBytes;
    TListNode* node = l->First;
    for (std::int32_t k = 0; k < l->Count && node; ++k, node = node->Next)
        total += std::int64_t{node->Size} + kNodeBytes;
    return static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
}
