// Paged arrays: a two-dimensional array of fixed-size elements kept in virtual
// memory as a series of pages, of which only the page in use is held in the heap,
// locked; the others may be swapped out like any other block.
#pragma once

#include <cstdint>

#include "memory/vmm.h"
#include "support/lists.h"

// The paged arrays' setting (they have no start of their own).
struct LArrState {
    std::uint16_t PageSize = 51200;  // bytes per page
};
LArrState& LArr();

// The array header (a heap arena record).
struct TLArr {
    TListHead* Pages = nullptr;  // one item per page; the item's Data is the page's handle
    std::uint32_t Cols = 0;      // elements per row
    std::uint32_t Rows = 0;
    std::uint16_t PerPage = 0;  // PageSize div ElemSize, at least 1
    std::uint16_t ElemSize = 0;
    std::uint32_t CachePage = 0;    // the page held locked, 0 none
    void* CachePtr = nullptr;       // its address in the heap
    std::uint32_t CacheHandle = 0;  // its handle
};

// Tags of the pages: every page but the last, and the last.
inline constexpr std::uint32_t LArrTag = MakeTag("LArr");
inline constexpr std::uint32_t LArrLastTag = MakeTag("LArL");

// A new array; page contents are undefined until written. A page that could not
// be allocated has handle 0 and reads as zeros. a = nil when the header or its
// page list could not be had.
void LArrNew(TLArr*& a, std::uint32_t rows, std::uint32_t cols, std::uint16_t elemSize);
// Releases every page, the page list and the header; a := nil.
void LArrDispose(TLArr*& a);
// Element (row, col), both from 1; the linear index (row - 1) * Cols + col must lie
// in 1 .. Rows * Cols, else run-time error 201. A page that cannot be brought into
// memory reads as zero bytes and takes no writes.
void LArrGet(TLArr* a, std::int32_t row, std::int32_t col, void* elem);
void LArrPut(TLArr* a, std::int32_t row, std::int32_t col, const void* elem);
// Bytes held: header (26) + ListMemSize of the page list + per page its size + 34.
std::uint32_t LArrMemSize(TLArr* a);
// a is not nil and its header does not lie in a system area.
bool LArrValid(TLArr* a);

// Page of element k (from 1) and its slot (from 1) within that page.
std::uint32_t LArrPageOf(const TLArr* a, std::int64_t k);
std::uint32_t LArrSlotOf(const TLArr* a, std::int64_t k);
