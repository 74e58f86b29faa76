/*
 * Checks a list kept as a ring of records linked through Next, with a header that holds the count,
 * an error code and a cursor. Positions start at 1, and the cursor (Cur and CurIndex) remembers
 * where the last access ended. A record's data is either owned, with its size in Size, or
 * borrowed, with Size 0. The tests read the list both through the cursor and by walking the ring,
 * so that a stale cursor shows as a difference. Errors go to the list's ErrorCode, or to the
 * shared ListError when the list is nil.
 */
#include "support/lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/strutil.h"

namespace {

// Turns codes into names for readable failures. A code without a name here is shown as its number,
// so it is still visible in the message.
std::string CodeName(int code) {
    switch (code) {
        case 0:
            return "ok";
        case leChainBroken:
            return "leChainBroken";
        case leDeleteBeyond:
            return "leDeleteBeyond";
        case leEmpty:
            return "leEmpty";
        case leNoItem:
            return "leNoItem";
        case leBelowOne:
            return "leBelowOne";
        case leNilList:
            return "leNilList";
        default:
            return std::to_string(code);
    }
}

// The actual code comes first and the expected one second.
#define EXPECT_CODE(actual, expected) EXPECT_EQ(CodeName(actual), CodeName(expected))

class ListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Puts the state shared by all lists back, including the column copier that a test may
        // have installed.
        ListsInit();
        ListNew(l);
        ASSERT_NE(l, nullptr);
    }
    void TearDown() override {
        // A test that has freed the list itself must leave l null, or the list would be freed a
        // second time here.
        if (l) ListDispose(l);
    }

    void Fill(std::initializer_list<const char*> lines) {
        for (const char* s : lines) ListAddStr(l, s);
    }

    // The lines in order, read by walking the ring from First (not through the cursor).
    std::vector<std::string> Walk() const {
        // The loop is bounded by Count because a ring has no null at its end; the null test stops
        // it on a damaged chain. It is meant for string items alone: the first data byte is taken
        // as the length, which borrowed data need not have.
        std::vector<std::string> out;
        TListNode* node = l->First;
        for (std::int32_t k = 0; k < l->Count && node; ++k, node = node->Next) {
            const auto* b = static_cast<const unsigned char*>(node->Data);
            out.emplace_back(reinterpret_cast<const char*>(b + 1), b[0]);
        }
        return out;
    }

    // The item records in order.
    std::vector<TListNode*> Nodes() const {
        std::vector<TListNode*> out;
        TListNode* node = l->First;
        for (std::int32_t k = 0; k < l->Count && node; ++k, node = node->Next) out.push_back(node);
        return out;
    }

    // The last item links back to the first.
    void ExpectRing() const {
        auto nodes = Nodes();
        // Nodes stops early at a null link, so a broken chain shows here as too few records,
        // before the last link is looked at.
        ASSERT_EQ(static_cast<std::int32_t>(nodes.size()), l->Count);
        if (!nodes.empty()) {
            EXPECT_EQ(nodes.back()->Next, l->First);
        }
    }

    TListHead* l = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(ListTest, NewListIsEmptyWithEveryFieldZero) {
    EXPECT_EQ(l->First, nullptr);
    EXPECT_EQ(l->Cur, nullptr);
    EXPECT_EQ(l->Count, 0);
    EXPECT_EQ(l->Position, 0);
    // Positions start at 1, so 0 means that the cursor stands on no item.
    EXPECT_EQ(l->CurIndex, 0);
    EXPECT_CODE(l->ErrorCode, 0);
}

TEST_F(ListTest, NodePositionsWrapLikeARing) {
    Fill({"a", "b", "c"});
    struct Case {
        std::int32_t i;
        const char* line;
    };
    // Positions past the end wrap: with 3 items, 5 gives (5 - 1) mod 3 = 1, the second item, and 7
    // gives the first. Positions below 1 do not wrap backwards; both 0 and -3 give the first.
    const Case cases[] = {{4, "a"}, {5, "b"}, {0, "a"}, {-3, "a"}, {3, "c"}, {7, "a"}, {1, "a"}};
    auto nodes = Nodes();
    for (const auto& c : cases) {
        TListNode* node = ListNode(l, c.i);
        ASSERT_NE(node, nullptr) << c.i;
        // The text is read at CurIndex and not at the case's own position, since ListGetStr does
        // not wrap and would return an empty string for 4.
        EXPECT_EQ(ListGetStr(l, l->CurIndex), c.line) << "position " << c.i;
        EXPECT_EQ(node, l->Cur) << c.i;
        EXPECT_CODE(l->ErrorCode, 0);
    }
    // ListData wraps in the same way: (6 - 1) mod 3 = 2, which is the third record.
    EXPECT_EQ(ListData(l, 6), nodes[2]->Data);
}

TEST_F(ListTest, NodeOfAnEmptyListIsNilWithListEmpty) {
    EXPECT_EQ(ListNode(l, 1), nullptr);
    EXPECT_CODE(l->ErrorCode, leEmpty);
    EXPECT_EQ(ListData(l, 1), nullptr);
}

TEST_F(ListTest, RandomAccessThroughTheCursorFindsEveryLine) {
    Fill({"1", "2", "3", "4", "5"});
    // The order has steps forward, steps back and the same position twice, so the cursor has to go
    // on, start again from the front and stay where it is.
    const std::int32_t order[] = {3, 1, 5, 5, 2, 4, 1, 3, 2};
    for (std::int32_t i : order) {
        EXPECT_EQ(ListGetStr(l, i), std::to_string(i));
        EXPECT_EQ(l->CurIndex, i);
    }
}

TEST_F(ListTest, InsertPlacesTheItemAndPutsTheCursorOnIt) {
    struct Case {
        std::int32_t at;
        Lines after;
    };
    // Position 4 is Count + 1, which appends.
    const Case cases[] = {
        {1, {"new", "a", "b", "c"}},
        {2, {"a", "new", "b", "c"}},
        {3, {"a", "b", "new", "c"}},
        {4, {"a", "b", "c", "new"}},
    };
    for (const auto& c : cases) {
        ListClear(l);
        Fill({"a", "b", "c"});
        ListNode(l, 2);  // a cursor that the insertion must not leave stale
        ListInsertStr(l, "new", c.at);
        EXPECT_EQ(Walk(), c.after) << "insert at " << c.at;
        EXPECT_CODE(l->ErrorCode, 0);
        // First the cursor's own place is checked, then every position is read through it. The
        // walk above does not use the cursor and could not show that it is stale.
        EXPECT_EQ(ListGetStr(l, l->CurIndex), "new") << c.at;
        for (std::int32_t i = 1; i <= 4; ++i)
            EXPECT_EQ(ListGetStr(l, i), c.after[static_cast<std::size_t>(i - 1)])
                << c.at << "/" << i;
        ExpectRing();
    }
}

TEST_F(ListTest, InsertBelowOneOrWithoutAnItemInsertsNothing) {
    Fill({"a"});
    char data[4] = "xyz";
    // A size of 0 passes the stack buffer as borrowed, so nothing may try to free it.
    EXPECT_EQ(ListInsert(l, data, 0, 0), nullptr);
    EXPECT_CODE(l->ErrorCode, leBelowOne);
    EXPECT_EQ(l->Count, 1);
    ListInsertStr(l, "b", -2);
    EXPECT_CODE(l->ErrorCode, leBelowOne);
    // A null record is refused with its own code, although position 1 would be valid.
    EXPECT_EQ(ListInsertNode(l, nullptr, 1), nullptr);
    EXPECT_CODE(l->ErrorCode, leNoItem);
    EXPECT_EQ(Walk(), Lines{"a"});
}

using ListDeathTest = ListTest;

// Callers insert at 1 .. Count + 1: a later position is a contract break, which the
// debug build stops at and a release build turns into an append.
TEST_F(ListDeathTest, InsertingPastTheEndIsAContractBreak) {
    Fill({"a", "b", "c"});
    // In a debug build the statement runs in a child process that must stop with this message, and
    // the list here stays as it was. With NDEBUG it runs in place, so its effect can be checked
    // below: position 9 becomes 4.
    EXPECT_DEBUG_DEATH(ListInsertStr(l, "new", 9),
                       "contract broken: ListInsertNode: the position is past Count \\+ 1");
#ifdef NDEBUG
    EXPECT_EQ(Walk(), (Lines{"a", "b", "c", "new"}));
    EXPECT_EQ(l->CurIndex, 4);
    ExpectRing();
#endif
}

TEST_F(ListTest, DeletingTheFirstItemPutsTheCursorOnTheLast) {
    Fill({"a", "b", "c"});
    // The records are noted before the delete, so that the cursor can be compared with the record
    // itself and not just with its text.
    auto nodes = Nodes();
    ListDelete(l, 1, true);
    EXPECT_EQ(Walk(), (Lines{"b", "c"}));
    // The item before the first one in a ring is the last, so the cursor goes to "c", which is now
    // number 2.
    EXPECT_EQ(l->CurIndex, 2);
    EXPECT_EQ(l->Cur, nodes[2]);
    EXPECT_EQ(ListGetStr(l, 1), "b");
    ExpectRing();
}

TEST_F(ListTest, DeletingALaterItemPutsTheCursorOnTheOneBefore) {
    Fill({"a", "b", "c"});
    auto nodes = Nodes();
    ListDelete(l, 3, true);
    EXPECT_EQ(Walk(), (Lines{"a", "b"}));
    EXPECT_EQ(l->CurIndex, 2);
    EXPECT_EQ(l->Cur, nodes[1]);
    ExpectRing();
    // Deleting the only item left must also clear First and the cursor, since there is no item
    // before it to go to.
    ListDelete(l, 2, true);
    ListDelete(l, 1, true);
    EXPECT_EQ(l->Count, 0);
    EXPECT_EQ(l->First, nullptr);
    EXPECT_EQ(l->CurIndex, 0);
}

TEST_F(ListTest, RefusedDeletesChangeNothing) {
    struct Case {
        std::int32_t at;
        std::uint16_t code;
    };
    const Case cases[] = {{4, leDeleteBeyond}, {0, leBelowOne}, {-1, leBelowOne}};
    Fill({"a", "b", "c"});
    for (const auto& c : cases) {
        // Puts the cursor on a known item, so that a refused delete that moves it is noticed.
        ListNode(l, 2);
        ListDelete(l, c.at, true);
        EXPECT_CODE(l->ErrorCode, c.code);
        EXPECT_EQ(Walk(), (Lines{"a", "b", "c"}));
        EXPECT_EQ(l->CurIndex, 2);
    }
    ListClear(l);
    // In an empty list position 1 is reported as leEmpty, not as leDeleteBeyond.
    ListDelete(l, 1, true);
    EXPECT_CODE(l->ErrorCode, leEmpty);
}

TEST_F(ListTest, BorrowedDataIsNeverFreedAndOwnedDataSurvivesListFree) {
    char borrowed[8] = "outside";
    ListAppendRef(l, borrowed, 0);
    ListDelete(l, 1, true);  // would free a stack buffer if it took it as owned
    EXPECT_STREQ(borrowed, "outside");

    // This block is owned: it goes in with its real size. ListFree removes the records and the
    // header and sets l to null but leaves the data alone, so the block can be read afterwards and
    // is freed here with the same size.
    void* owned = ListAllocData(3);
    std::memcpy(owned, "ok", 3);
    ListInsert(l, owned, 3, 1);
    ListAppendRef(l, borrowed, 0);
    ListFree(l);
    EXPECT_EQ(l, nullptr);
    EXPECT_STREQ(static_cast<char*>(owned), "ok");
    ListFreeData(owned, 3);
}

TEST_F(ListTest, DeleteWithoutFreeingHandsTheDataBack) {
    ListAddStr(l, "keep");
    // The pointer has to be taken before the delete, because the record that holds it is gone
    // afterwards.
    void* data = ListData(l, 1);
    ListDelete(l, 1, false);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(data)[0], 4);
    // Five bytes: the length byte and the four letters of "keep". From the delete on, the block
    // belongs to the caller.
    ListFreeData(data, 5);
}

TEST_F(ListTest, StringItemsHoldTheLengthByteAndTheCharacters) {
    ListAddStr(l, "abc");
    TListNode* node = ListNode(l, 1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Size, 4u);
    // The literal is in two parts because a, b and c are hex digits: written as one, the escape
    // would swallow them.
    EXPECT_EQ(std::memcmp(node->Data,
                          "\x03"
                          "abc",
                          4),
              0);

    // The length has to fit into one byte, so 300 characters are cut to 255. With the length byte
    // that makes 256.
    ListAddStr(l, std::string(300, 'x'));
    EXPECT_EQ(ListGetStr(l, 2), std::string(255, 'x'));
    EXPECT_EQ(ListNode(l, 2)->Size, 256u);

    // An empty string still takes its length byte, so its Size is 1 and it is not mistaken for
    // borrowed data, which has Size 0.
    ListAddStr(l, "");
    EXPECT_EQ(ListGetStr(l, 3), "");
    EXPECT_EQ(ListNode(l, 3)->Size, 1u);
}

TEST_F(ListTest, GetStrOfAMissingPositionIsEmpty) {
    EXPECT_EQ(ListGetStr(l, 1), "");
    Fill({"a", "b", "c"});
    // ListGetStr does not wrap: position 4 of three lines is empty, whereas ListNode would give
    // the first item.
    for (std::int32_t i : {0, 4, 5, -1}) EXPECT_EQ(ListGetStr(l, i), "") << i;
}

TEST_F(ListTest, PutStrReplacesOneLine) {
    Fill({"a", "b", "c"});
    ListPutStr(l, "B", 2);
    EXPECT_EQ(Walk(), (Lines{"a", "B", "c"}));
    // The first and the last line are replaced as well, because First and the link that closes the
    // ring depend on them.
    ListPutStr(l, "A", 1);
    ListPutStr(l, "C", 3);
    EXPECT_EQ(Walk(), (Lines{"A", "B", "C"}));
    ListPutStr(l, "D", 4);  // no line 4: the text is added after the last
    EXPECT_EQ(Walk(), (Lines{"A", "B", "C", "D"}));
    ExpectRing();
}

TEST_F(ListTest, MoveLastKeepsTheRecord) {
    Fill({"a", "b", "c"});
    TListNode* first = ListNode(l, 1);
    ListMoveLast(l, 1);
    EXPECT_EQ(Walk(), (Lines{"b", "c", "a"}));
    // The same record is found at its new place, so pointers to it and to its data stay valid
    // after the move.
    EXPECT_EQ(ListNode(l, 3), first);
    ListMoveLast(l, 2);
    EXPECT_EQ(Walk(), (Lines{"b", "a", "c"}));
    // Position 5 does not wrap either; the move is refused and the order stays.
    ListMoveLast(l, 5);
    EXPECT_CODE(l->ErrorCode, leDeleteBeyond);
    EXPECT_EQ(Walk(), (Lines{"b", "a", "c"}));
    ExpectRing();
}

TEST_F(ListTest, ClearAndDeleteAllEmptyTheListAndResetPosition) {
    Fill({"a", "b"});
    l->Position = 2;
    ListDelete(l, 1, true);
    EXPECT_EQ(l->Position, 2);  // only emptying clears it
    ListClear(l);
    EXPECT_EQ(l->Count, 0);
    EXPECT_EQ(l->Position, 0);
    EXPECT_EQ(l->First, nullptr);
    EXPECT_EQ(l->CurIndex, 0);

    char borrowed[] = "x";
    void* owned = ListAllocData(2);
    ListAppendRef(l, borrowed, 0);
    // Position 2 is Count + 1 here, so the owned block goes in behind the borrowed one.
    ListInsert(l, owned, 2, 2);
    l->Position = 1;
    ListDeleteAll(l);
    EXPECT_EQ(l->Count, 0);
    EXPECT_EQ(l->Position, 0);
    ListFreeData(owned, 2);  // still ours: DeleteAll frees no data
    // The header is still there after ListDeleteAll, so the list can be filled again.
    Fill({"again"});
    EXPECT_EQ(Walk(), Lines{"again"});
}

TEST_F(ListTest, ClearStopsOnABrokenChain) {
    Fill({"a", "b", "c"});
    // Keeps the third record within reach, as the chain will no longer lead to it.
    auto nodes = Nodes();
    nodes[1]->Next = nullptr;  // damaged: the chain ends after two items
    ListClear(l);
    EXPECT_CODE(l->ErrorCode, leChainBroken);
    // ListClear has freed the two records it could reach. The third is freed by hand, its data
    // first because the pointer to it is in the record.
    ListFreeData(nodes[2]->Data, nodes[2]->Size);
    delete nodes[2];
    delete l;  // the header is all that is left
    // Keeps TearDown from disposing of the header a second time.
    l = nullptr;
}

TEST_F(ListTest, CopyDuplicatesOwnedDataAndSharesBorrowed) {
    char borrowed[] = "shared";
    ListAddStr(l, "one");
    ListAppendRef(l, borrowed, 0);
    ListAddStr(l, "three");
    TListHead* copy = nullptr;
    ListCopy(l, copy);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Count, 3);
    EXPECT_EQ(ListGetStr(copy, 1), "one");
    // Owned data gets a block of its own in the copy. Borrowed data keeps the same pointer and its
    // Size of 0, so neither list frees it.
    EXPECT_NE(ListData(copy, 1), ListData(l, 1));
    EXPECT_EQ(ListData(copy, 2), static_cast<void*>(borrowed));
    EXPECT_EQ(ListNode(copy, 2)->Size, 0u);
    ListPutStr(copy, "changed", 3);
    EXPECT_EQ(ListGetStr(l, 3), "three");
    EXPECT_EQ(ListMemSize(copy), ListMemSize(l) + 2);  // "changed" is two longer than "three"
    ListDispose(copy);
}

TEST_F(ListTest, CopyOfNilIsNil) {
    // Starts as a valid pointer, so the null below proves that ListCopy wrote the result. The list
    // itself is still held by l.
    TListHead* copy = l;
    ListCopy(nullptr, copy);
    EXPECT_EQ(copy, nullptr);
    // There is no header to hold the code, so it goes to the shared ListError.
    EXPECT_CODE(Lists().ListError, leNilList);
}

TEST_F(ListTest, CutColumnsTakesVisibleColumnsAndFillsMissingLines) {
    Fill({"abcdef", "ghijkl", "mn"});
    struct Case {
        std::uint16_t fromCol, firstLine, toCol, lastLine;
        Lines out;
    };
    const Case cases[] = {
        {2, 1, 4, 3, {"bcd", "hij", "n"}},
        {2, 2, 3, 5, {"hi", "n", "", ""}},
        {1, 0, 2, 1, {"", "ab"}},  // there is no line 0
        {5, 1, 4, 1, {""}},
        {1, 3, 9, 2, {}},
    };
    for (const auto& c : cases) {
        TListHead* cut = nullptr;
        ListCutColumns(l, cut, c.fromCol, c.firstLine, c.toCol, c.lastLine);
        ASSERT_NE(cut, nullptr);
        Lines got;
        for (std::int32_t i = 1; i <= cut->Count; ++i) got.push_back(ListGetStr(cut, i));
        EXPECT_EQ(got, c.out) << c.fromCol << ".." << c.toCol << " lines " << c.firstLine << ".."
                              << c.lastLine;
        ListDispose(cut);
    }
}

TEST_F(ListTest, CutColumnsUsesTheInstalledCopier) {
    Fill({"a~b~c"});
    // The copier gets the whole line, the first column and a number of columns, not the last
    // column: columns 3 to 7 give 7 - 3 + 1 = 5.
    SetListHotCopy([](std::string_view text, int from, int count) {
        return StrCat("[", text, ",", std::to_string(from), ",", std::to_string(count), "]");
    });
    TListHead* cut = nullptr;
    ListCutColumns(l, cut, 3, 1, 7, 1);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(ListGetStr(cut, 1), "[a~b~c,3,5]");
    ListDispose(cut);
    // Brings back the plain copy, which counts every character: "a~b~c" from column 3 has three
    // left, fewer than the five asked for.
    ListsInit();
    ListCutColumns(l, cut, 3, 1, 7, 1);
    EXPECT_EQ(ListGetStr(cut, 1), "b~c");
    ListDispose(cut);
}

TEST_F(ListTest, MemSizeCountsHeaderRecordsAndOwnedBytes) {
    // The header counts as 28 and each record as 14, plus the bytes it owns: "abc" adds 14 + 4 for
    // 46, and the borrowed item adds 14 alone for 60.
    EXPECT_EQ(ListMemSize(l), 28);
    ListAddStr(l, "abc");
    EXPECT_EQ(ListMemSize(l), 46);
    char borrowed[] = "zz";
    ListAppendRef(l, borrowed, 0);
    EXPECT_EQ(ListMemSize(l), 60);
    const std::int32_t block = 1000;
    // The string is a temporary that ends with this statement, so the comparison below holds only
    // if the list took its own copy.
    ListAppendCopy(l, std::string(block, 'q').data(), block);
    EXPECT_EQ(ListMemSize(l), 60 + block + 14);
    EXPECT_EQ(std::string(static_cast<char*>(ListData(l, 3)), block), std::string(block, 'q'));
}

TEST(ListNil, EveryOperationOnANilListSetsListError) {
    TListHead* nil = nullptr;
    char data[2] = "x";
    // Each call is stored under its name for the failure message. Some also check that the
    // returned value is null, empty or 0.
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"ListDispose", [&] { ListDispose(nil); }},
        {"ListFree", [&] { ListFree(nil); }},
        {"ListClear", [&] { ListClear(nil); }},
        {"ListDeleteAll", [&] { ListDeleteAll(nil); }},
        {"ListNode", [&] { EXPECT_EQ(ListNode(nil, 1), nullptr); }},
        {"ListData", [&] { EXPECT_EQ(ListData(nil, 1), nullptr); }},
        {"ListInsertNode",
         [&] {
             TListNode* node = ListMakeNode(data, 0);
             EXPECT_EQ(ListInsertNode(nil, node, 1), nullptr);
             // A refused record stays with the caller, who has to delete it.
             delete node;
         }},
        {"ListInsert", [&] { EXPECT_EQ(ListInsert(nil, data, 0, 1), nullptr); }},
        {"ListAppendRef", [&] { ListAppendRef(nil, data, 0); }},
        {"ListAppendCopy", [&] { ListAppendCopy(nil, data, 2); }},
        {"ListInsertStr", [&] { ListInsertStr(nil, "s", 1); }},
        {"ListAddStr", [&] { ListAddStr(nil, "s"); }},
        {"ListGetStr", [&] { EXPECT_EQ(ListGetStr(nil, 1), ""); }},
        {"ListPutStr", [&] { ListPutStr(nil, "s", 1); }},
        {"ListDelete", [&] { ListDelete(nil, 1, true); }},
        {"ListMoveLast", [&] { ListMoveLast(nil, 1); }},
        {"ListCopy",
         [&] {
             TListHead* dst = nullptr;
             ListCopy(nil, dst);
             EXPECT_EQ(dst, nullptr);
         }},
        {"ListCutColumns",
         [&] {
             TListHead* dst = nullptr;
             ListCutColumns(nil, dst, 1, 1, 2, 2);
             EXPECT_EQ(dst, nullptr);
         }},
        {"ListMemSize", [&] { EXPECT_EQ(ListMemSize(nil), 0); }},
    };
    for (const auto& [name, op] : ops) {
        // Resets the shared code first; otherwise the one left by the operation before would pass
        // for this one's.
        ListsInit();
        op();
        EXPECT_CODE(Lists().ListError, leNilList) << name;
    }
}

// Random operations checked against a vector of strings: the cursor must never
// make a later access see the wrong item.
TEST_F(ListTest, MixedOperationsAgreeWithASimpleModel) {
    // The fixed seed repeats the same run each time with the same library, so a step number in a
    // failure can be found again.
    std::mt19937 rng(12345);
    std::vector<std::string> model;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int step = 0; step < 3000; ++step) {
        const int n = static_cast<int>(model.size());
        const int op = pick(0, 5);
        // The step number makes each text different, so a wrong item cannot match by chance.
        const std::string text = StrCat("s", std::to_string(step));
        // An empty list forces an insertion, because the other choices need an item and a range
        // from 1 to 0 is not valid for the distribution. Position n + 1 is allowed and appends.
        if (op == 0 || n == 0) {
            const int at = pick(1, n + 1);
            ListInsertStr(l, text, at);
            model.insert(model.begin() + (at - 1), text);
        } else if (op == 1) {
            const int at = pick(1, n);
            ListDelete(l, at, true);
            model.erase(model.begin() + (at - 1));
        } else if (op == 2) {
            const int at = pick(1, n);
            ListPutStr(l, text, at);
            model[static_cast<std::size_t>(at - 1)] = text;
        } else if (op == 3) {
            const int at = pick(1, n);
            ListMoveLast(l, at);
            // The text is copied before the erase, which would destroy the element in the model.
            std::string moved = model[static_cast<std::size_t>(at - 1)];
            model.erase(model.begin() + (at - 1));
            model.push_back(moved);
        } else {
            // Choices 4 and 5 both read, so reads are the most frequent. They also leave the
            // cursor at a random place for the next change to start from.
            const int at = pick(1, n);
            ASSERT_EQ(ListGetStr(l, at), model[static_cast<std::size_t>(at - 1)])
                << "step " << step;
        }
        // Checked after every step, so that a failure names the operation that caused it and not a
        // later one.
        ASSERT_EQ(l->ErrorCode, 0) << "step " << step;
        ASSERT_EQ(l->Count, static_cast<std::int32_t>(model.size())) << "step " << step;
    }
    // The closing walk goes round the ring without the cursor and so finds wrong links that no
    // random read happened to meet.
    EXPECT_EQ(Walk(), model);
    ExpectRing();
}

}  // namespace
