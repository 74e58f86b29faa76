// Ordered lists: the one container of the system. Items are numbered from 1 and
// hold a data address with a size (owned by the list when the size is not 0);
// text line lists store every line as a copy made by the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One item. The items form a ring: the last item's Next is the first item.
struct TListNode {
    void* Data = nullptr;
    TListNode* Next = nullptr;
    // Bytes at Data that belong to the list (freed with it, see ListFreeData);
    // 0 means the data belongs to someone else and is never freed by the list.
    std::uint32_t Size = 0;
};

struct TListHead {
    TListNode* First = nullptr;   // item at position 1; nullptr when empty
    TListNode* Cur = nullptr;     // the cursor: item at position CurIndex
    std::int32_t Count = 0;       // number of items
    std::int32_t Position = 0;    // kept for the owner; cleared only when emptied
    std::int32_t CurIndex = 0;    // position of Cur; 0 = cursor not valid
    std::uint16_t ErrorCode = 0;  // result of the last operation: 0 or 900..904
};

// Codes in ErrorCode, and ListError.
inline constexpr std::uint16_t leChainBroken = 900;   // chain ended before Count items
inline constexpr std::uint16_t leDeleteBeyond = 901;  // delete above Count
inline constexpr std::uint16_t leEmpty = 902;         // the list is empty
inline constexpr std::uint16_t leNoItem = 903;        // insertion without an item
inline constexpr std::uint16_t leBelowOne = 904;      // insert or delete below 1
inline constexpr std::uint16_t leNilList = 906;       // an operation got a nil list

// Set to 906 whenever an operation receives a nil list (never cleared by them).
struct ListsState {
    std::uint16_t ListError = 0;  // the code of the last failure with no list to hold it
};
ListsState& Lists();

// Starts fresh: ListError := 0, the column cutter back to the plain substring.
void ListsInit();

// Owned data: blocks handed to the list with a non-zero size must come from
// ListAllocData; the list frees them with ListFreeData.
void* ListAllocData(std::size_t size);
void ListFreeData(void* data, std::size_t size);

// ---- Lists --------------------------------------------------------------------

// A new empty list; nullptr and ListError = 906 when there is no memory.
void ListNew(TListHead*& l);
// ListClear, then the header is freed and l := nullptr.
void ListDispose(TListHead*& l);
// ListDeleteAll (the items' data stay), then the header is freed, l := nullptr.
void ListFree(TListHead*& l);
// Every item and its owned data freed; Position := 0. A broken chain stops with
// ErrorCode 900 (the list is then not usable).
void ListClear(TListHead* l);
// Every item removed without freeing any data; Position := 0.
void ListDeleteAll(TListHead* l);

// ---- Items ---------------------------------------------------------------------

// The item at position i, and the cursor moves there. Empty list: nullptr with
// ErrorCode 902. Kept on purpose: positions wrap like a ring, i > Count gives
// item (i - 1) mod Count + 1 and i <= 0 gives item 1. Walks from the cursor when
// it lies before i, so reading 1, 2, 3, ... costs one step per item.
TListNode* ListNode(TListHead* l, std::int32_t i);
// Data of ListNode(l, i); nullptr when there is none.
void* ListData(TListHead* l, std::int32_t i);

// A new item record (not yet in any list); nullptr when there is no memory.
TListNode* ListMakeNode(void* data, std::uint32_t size);
// Inserts the item at position i (1..Count+1; a larger i is a contract break, which
// a release build turns into an append) and puts the cursor on it; the list owns
// the record from then on. nullptr item: 903; i < 1: 904; on failure the item is
// not taken and nullptr is returned.
TListNode* ListInsertNode(TListHead* l, TListNode* item, std::int32_t i);
// A new item (data, size) at position i; nullptr when nothing was inserted
// (then the data still belongs to the caller).
TListNode* ListInsert(TListHead* l, void* data, std::uint32_t size, std::int32_t i);
// Appends the address itself (borrowed when size is 0).
void ListAppendRef(TListHead* l, void* data, std::uint32_t size);
// Appends a copy of size bytes at data, owned by the list.
void ListAppendCopy(TListHead* l, const void* data, std::uint32_t size);

// Takes the item at i out (ErrorCode 904 for i < 1, 902 empty, 901 above Count,
// nothing changes then). Deleting position 1 puts the cursor on the last item,
// any other position on the item before it. freeData frees owned data.
void ListDelete(TListHead* l, std::int32_t i, bool freeData);
// The item at i moves to the end (the same record, Data and Size).
void ListMoveLast(TListHead* l, std::int32_t i);

// ---- Text lines -------------------------------------------------------------------
// A line's data is its length byte followed by the characters (Size = length + 1);
// lines longer than 255 characters are cut.

void ListInsertStr(TListHead* l, std::string_view s, std::int32_t i);
void ListAddStr(TListHead* l, std::string_view s);
// The line at i; "" for a position outside 1..Count (no ring wrap here).
std::string ListGetStr(TListHead* l, std::int32_t i);
// Replaces line i (deleted with its data, a copy of s inserted at i).
void ListPutStr(TListHead* l, std::string_view s, std::int32_t i);

// ---- Whole lists -------------------------------------------------------------------

// dst := a new list with a copy of every owned item and the same address of every
// borrowed one; dst = nullptr when src is nullptr.
void ListCopy(TListHead* src, TListHead*& dst);

// dst := a new list holding, for each line firstLine..lastLine, the visible
// columns fromCol..toCol of the line (cut by the hot-letter aware copier), or ""
// for a line past the end; empty when firstLine > lastLine; nullptr when l is.
void ListCutColumns(TListHead* l, TListHead*& dst, std::uint16_t fromCol, std::uint16_t firstLine,
                    std::uint16_t toCol, std::uint16_t lastLine);

// The text copier ListCutColumns uses: (text, from column, count) -> text. The
// graphics layer installs its "~"-aware HotCopy; the default is the plain
// substring of at most count characters from column from (1-based).
using ListHotCopyFunc = std::string (*)(std::string_view text, int from, int count);
void SetListHotCopy(ListHotCopyFunc func);

// 28 + the sum over the items of (Size + 14): the header counted as 28 bytes and
// each item record as 14. 0 for a nil list.
std::int32_t ListMemSize(TListHead* l);
