// The dataset base over a small in-memory dataset: the cursor, the edit
// cycle, bookmarks, field kinds and events.
#include "DataSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Records of an integer, a string of 8 bytes and a float; a record buffer
// holds the values, then the record's key (its bookmark) and its flag.
class TMemoryDataSet : public TDataSet {
public:
    // One row of the store: Key is the bookmark GetRecord copies after the values and never
    // changes for the row, and Values holds the ValuesSize bytes that InternalPost copies from the
    // active buffer.
    struct TRow {
        int Key;
        std::vector<char> Values;
    };
    // Rows stay in this member across Close and Open, so a reopened dataset still sees what was
    // posted before.
    std::vector<TRow> Rows;
    // Cur is the row index GetRecord last fetched; -1 means before the first row and Rows.size()
    // means past the last.
    int Cur = -1;
    // NextKey is only incremented, so a deleted row's key is never handed out again.
    int NextKey = 1;

    explicit TMemoryDataSet(QObject* owner = nullptr) : TDataSet(owner) {}
    ~TMemoryDataSet() override { Close(); }

    // Each field is stored as a marker byte followed by its data, and a zero marker reads as null,
    // so Clear() (SetFieldData with nullptr) makes IsNull true.
    bool GetFieldData(const TField* field, void* buffer) const override {
        if (!HasActiveRecord() || field->FieldNo() < 1) return false;
        const char* at = ActiveBuffer() + Offset(field->FieldNo());
        if (!at[0]) return false;  // the null marker byte
        if (buffer) std::memcpy(buffer, at + 1, size_t(field->DataSize()));
        return true;
    }
    void SetFieldData(TField* field, const void* buffer) override {
        char* at = ActiveBuffer() + Offset(field->FieldNo());
        at[0] = buffer ? 1 : 0;
        if (buffer) std::memcpy(at + 1, buffer, size_t(field->DataSize()));
        DataEvent(TDataEvent::deFieldChange, field);
    }

protected:
    // Fields are laid out as marker plus data: N at 0 (1 + 4 bytes), S at 5 (1 + 8 bytes) and F at
    // 15 (1 + 8 bytes), which ends at 24, the value of ValuesSize.
    static int Offset(int fieldNo) { return fieldNo == 1 ? 0 : fieldNo == 2 ? 5 : 15; }
    static constexpr int ValuesSize = 24;
    // The record buffer holds the 24 value bytes, then the 4-byte key at offset 24, then the
    // bookmark flag at offset 28, for 29 bytes in all.
    int RecordBufferSize() const override { return ValuesSize + 5; }
    // gmNext and gmPrior step Cur; any other mode rereads Cur and returns grError when Cur is off
    // the rows.
    TGetResult GetRecord(char* buffer, TGetMode mode, bool) override {
        const int n = int(Rows.size());
        if (mode == TGetMode::gmNext) {
            if (Cur >= n - 1) return TGetResult::grEOF;
            ++Cur;
        } else if (mode == TGetMode::gmPrior) {
            if (Cur <= 0) return TGetResult::grBOF;
            // After InternalLast Cur equals n, so min(n, n) - 1 gives the last row; from any row
            // inside the range it simply steps back one.
            Cur = std::min(Cur, n) - 1;
        } else if (Cur < 0 || Cur >= n) {
            return TGetResult::grError;
        }
        std::memcpy(buffer, Rows[size_t(Cur)].Values.data(), ValuesSize);
        std::memcpy(buffer + ValuesSize, &Rows[size_t(Cur)].Key, 4);
        buffer[ValuesSize + 4] = char(TBookmarkFlag::bfCurrent);
        return TGetResult::grOK;
    }
    int GetRecordCount() const override { return int(Rows.size()); }
    int GetRecNo() const override { return HasActiveRecord() ? Cur + 1 : -1; }
    TBookmark GetBookmarkData(const char* buffer) const override { return TBookmark(buffer + ValuesSize, 4); }
    TBookmarkFlag GetBookmarkFlag(const char* buffer) const override { return TBookmarkFlag(buffer[ValuesSize + 4]); }
    void SetBookmarkFlag(char* buffer, TBookmarkFlag flag) override { buffer[ValuesSize + 4] = char(flag); }
    bool IsCursorOpen() const override { return FOpen; }
    // DatabaseError throws before FOpen is set and before any field is created, which is what the
    // open-failure test checks.
    void InternalOpen() override {
        if (FailOpen) DatabaseError(QStringLiteral("cannot open"), this);
        FOpen = true;
        InternalInitFieldDefs();
        CreateFields();
        BindFields(true);
        Cur = -1;
    }
    void InternalClose() override {
        FOpen = false;
        BindFields(false);
        DestroyFields();
    }
    void InternalInitFieldDefs() override {
        FieldDefs()->Clear();
        FieldDefs()->Add(QStringLiteral("N"), TFieldType::ftInteger);
        FieldDefs()->Add(QStringLiteral("S"), TFieldType::ftString, 8);
        FieldDefs()->Add(QStringLiteral("F"), TFieldType::ftFloat);
    }
    void InternalInitRecord(char* buffer) override { std::memset(buffer, 0, ValuesSize); }
    void InternalFirst() override { Cur = -1; }
    void InternalLast() override { Cur = int(Rows.size()); }
    void InternalGotoBookmark(const TBookmark& bookmark) override {
        int key = 0;
        std::memcpy(&key, bookmark.constData(), 4);
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].Key == key) {
                Cur = int(i);
                return;
            }
        DatabaseError(QStringLiteral("Bookmark not found"), this);
    }
    void InternalSetToRecord(const char* buffer) override { InternalGotoBookmark(GetBookmarkData(buffer)); }
    // FailPosts throws before anything is written, so a refused post leaves Rows untouched and the
    // handler's answer decides what follows.
    void InternalPost() override {
        if (FailPosts > 0) {
            --FailPosts;
            DatabaseError(QStringLiteral("write refused"));
        }
        std::vector<char> values(ActiveBuffer(), ActiveBuffer() + ValuesSize);
        if (State() == TDataSetState::dsEdit) {
            Rows[size_t(Cur)].Values = values;
            return;
        }
        // An appended record carries the bfEOF flag, so it is placed after the last row; an insert
        // goes at Cur, before the current row.
        if (GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfEOF) Cur = int(Rows.size());
        // The clamp turns Cur -1 (empty or before first) into 0, so an insert into an empty set
        // lands at index 0.
        Cur = std::clamp(Cur, 0, int(Rows.size()));
        Rows.insert(Rows.begin() + Cur, TRow{NextKey++, values});
    }
    void InternalDelete() override {
        // After erasing the last row Cur steps back onto the new last row, and it becomes -1 once
        // the set is empty.
        Rows.erase(Rows.begin() + Cur);
        if (Cur >= int(Rows.size())) --Cur;
    }

public:
    bool FailOpen = false;
    // Each post that fails uses one of these up, so a value of 2 refuses two attempts and lets the
    // third one through.
    int FailPosts = 0;  // the next posts that fail

private:
    bool FOpen = false;
};

void AddRow(TMemoryDataSet& d, int n, const QString& s, double f) {
    d.Append();
    // The field is defined as "N", so this lookup only succeeds because names are matched without
    // regard to case.
    d.FieldByName("n")->SetAsInteger(n);
    d.FieldByName("S")->SetAsString(s);
    d.FieldByName("F")->SetAsFloat(f);
    d.Post();
}

TEST(DataSet, CursorEditCycleAndBookmarks) {
    QList<TDataEvent> events;  // outlives the dataset, which reports its close
    TMemoryDataSet d;
    d.SetName(QStringLiteral("Mem"));
    // The dataset is still closed here, so counting records raises.
    EXPECT_THROW(d.RecordCount(), EDatabaseError);
    d.Open();
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_TRUE(d.Eof() && d.Bof());
    try {
        d.Delete();
        ADD_FAILURE() << "deleted from an empty dataset";
    } catch (const EDatabaseError& e) {
        // The error message is prefixed with the dataset's name and ": ".
        EXPECT_EQ(e.Message(), QStringLiteral("Mem: ") + SDataSetEmpty);
    }
    d.AddDataListener([&](TDataEvent e, TField*) { events << e; });
    AddRow(d, 1, QStringLiteral("one"), 1.5);
    AddRow(d, 3, QStringLiteral("three"), 3.5);
    d.First();
    d.Next();
    // The cursor sits on the 3, so the new row is placed between 1 and 3.
    d.Insert();  // before the current record
    d.Fields(0)->SetAsInteger(2);
    d.Post();
    // The inserted record stays current as the second of three.
    EXPECT_EQ(d.RecNo(), 2);
    EXPECT_TRUE(events.contains(TDataEvent::deFieldChange));
    std::vector<int> order;
    for (d.First(); !d.Eof(); d.Next()) order.push_back(d.Fields(0)->AsInteger());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(d.FieldByName("S")->IsNull() == false);
    d.First();
    EXPECT_EQ(d.Fields(1)->AsString(), "one");
    const TBookmark first = d.GetBookmark();
    d.Last();
    d.Edit();
    d.Fields(1)->SetAsString(QStringLiteral("a long text"));
    d.Fields(2)->Clear();
    d.Post();
    // S holds 8 bytes, so "a long text" is cut to its first 8 characters.
    EXPECT_EQ(d.Fields(1)->AsString(), "a long t");  // 8 bytes
    EXPECT_TRUE(d.Fields(2)->IsNull());
    EXPECT_FALSE(d.Fields(2)->AsVariant().isValid());
    d.Edit();
    d.Fields(0)->SetAsInteger(30);
    d.Cancel();
    // Cancel restores the buffer from the stored row, so the 30 is discarded.
    EXPECT_EQ(d.Fields(0)->AsInteger(), 3);
    d.GotoBookmark(first);
    EXPECT_EQ(d.Fields(0)->AsInteger(), 1);
    // Rows here are keys 1, 3, 2 with values 1, 2, 3; deleting key 1 leaves the value 2 current.
    d.Delete();
    EXPECT_EQ(d.RecordCount(), 2);
    EXPECT_EQ(d.Fields(0)->AsInteger(), 2);
    // A failed fetch past the end leaves the cursor off the active record:
    // an edit goes back to it first.
    d.Last();
    d.Next();
    EXPECT_TRUE(d.Eof());
    d.Edit();
    d.Fields(0)->SetAsInteger(33);
    d.Post();
    // The remaining rows are key 3 (value 2) and key 2 (value 3); the edited row being key 2 shows
    // that the edit went back to the last record rather than adding one.
    EXPECT_EQ(d.Rows.back().Key, 2);
    // After Post the dataset is browsing, so writing a field is refused.
    EXPECT_THROW(d.Fields(0)->SetAsInteger(5), EDatabaseError);
    EXPECT_THROW(d.FieldByName("missing"), EDatabaseError);
    // "x1" is not an integer, so it fails as a conversion error rather than a database error.
    EXPECT_THROW(d.Fields(0)->SetAsString(QStringLiteral("x1")), EConvertError);
}

// A post tells of its own record, not of the whole data set; reading other
// records (here walked to: the data set does not go to a number) comes back
// to the current one without a word to the listeners.
TEST(DataSet, PostTellsOfItsRecordAndReadingOthersIsUnheard) {
    QList<TDataEvent> events;
    TMemoryDataSet d;
    d.Open();
    for (int n = 1; n <= 4; ++n) AddRow(d, n, QString::number(n), n);
    d.AddDataListener([&](TDataEvent e, TField*) {
        // Field changes and state updates are filtered out so that only record-level events are
        // compared.
        if (e != TDataEvent::deFieldChange && e != TDataEvent::deUpdateState) events << e;
    });
    d.First();
    d.Next();
    events.clear();
    d.Edit();
    d.FieldByName("F")->SetAsFloat(20);
    d.Post();
    // Field changes were filtered out, so just the record changes on entering the edit and on the
    // post remain.
    EXPECT_EQ(events, QList<TDataEvent>({TDataEvent::deRecordChange, TDataEvent::deRecordChange}))
        << "entering the edit, then the post";
    events.clear();
    AddRow(d, 5, "5", 5);
    EXPECT_EQ(events.last(), TDataEvent::deRecordInserted);
    EXPECT_FALSE(events.contains(TDataEvent::deRecordChange));
    // The appended row becomes the fifth and stays current.
    EXPECT_EQ(d.RecNo(), 5);

    d.First();
    d.Next();
    events.clear();
    QList<int> read;
    // Each entry encodes the record number times 100 plus N, so 303 means record 3 read N = 3.
    const auto readN = [&](int recNo) { read << recNo * 100 + d.FieldByName("n")->AsInteger(); };
    EXPECT_TRUE(d.ReadRecords(3, 4, readN));
    EXPECT_EQ(read, QList<int>({303, 404}));
    // After reading, the cursor is back on record 2, and its edited F value of 20 is intact.
    EXPECT_EQ(d.RecNo(), 2);
    EXPECT_EQ(d.FieldByName("F")->AsFloat(), 20);
    EXPECT_TRUE(events.isEmpty());
    read.clear();
    EXPECT_TRUE(d.ReadRecords(4, 99, readN)) << "stops at the end";
    // The range 4 to 99 stops after the fifth and last record.
    EXPECT_EQ(read, QList<int>({404, 505}));
    EXPECT_EQ(d.RecNo(), 2);
    d.Edit();
    EXPECT_FALSE(d.ReadRecords(1, 1, readN)) << "a record being edited stays where it is";
    d.Cancel();
}

TEST(DataSet, OpenFailureLeavesItClosedAndCloseCancelsEdits) {
    TMemoryDataSet d;
    int opened = 0, closed = 0;
    d.AfterOpen = [&](TDataSet&) { ++opened; };
    d.AfterClose = [&](TDataSet&) { ++closed; };
    d.FailOpen = true;
    // The open throws from InternalOpen, so AfterOpen never runs and no fields are left behind.
    EXPECT_THROW(d.Open(), EDatabaseError);
    EXPECT_FALSE(d.Active());
    EXPECT_EQ(d.FieldCount(), 0);
    EXPECT_EQ(opened, 0);
    d.FailOpen = false;
    d.Open();
    AddRow(d, 1, QStringLiteral("x"), 0);
    d.Edit();
    d.Fields(0)->SetAsInteger(9);
    // Closing while editing cancels the edit: after reopening, N is still 1.
    d.Close();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(d.State(), TDataSetState::dsInactive);
    d.Open();
    EXPECT_EQ(d.Fields(0)->AsInteger(), 1);
    // F was posted as 0 and is shown as "0".
    EXPECT_EQ(d.Fields(2)->AsString(), "0");
    d.Edit();
    d.Fields(2)->SetAsString(QStringLiteral("2.5"));
    EXPECT_EQ(d.Fields(2)->AsFloat(), 2.5);
    // 1e12 does not fit in the integer field, so it is a conversion error.
    EXPECT_THROW(d.Fields(0)->SetAsFloat(1e12), EConvertError);
}

TEST(DataSet, PostErrorHandlerDecidesWhatAFailedPostDoes) {
    TMemoryDataSet d;
    d.Open();
    int calls = 0;
    TDataAction answer = TDataAction::daFail;
    d.OnPostError = [&](TDataSet&, const EDatabaseError& e, TDataAction& action) {
        ++calls;
        EXPECT_EQ(e.Message(), QStringLiteral("write refused"));
        action = answer;
    };
    struct Case {
        const char* name;
        TDataAction action;
        int failures;
        bool raises, aborts;
        TDataSetState state;
        size_t rows;
    };
    // Rows only grows on a successful post and the retry case comes last, so the counts expected
    // are 0, 0, then 1.
    const Case cases[] = {
        {"fail", TDataAction::daFail, 1, true, false, TDataSetState::dsInsert, 0},
        {"abort", TDataAction::daAbort, 1, false, true, TDataSetState::dsInsert, 0},
        {"retry until written", TDataAction::daRetry, 2, false, false, TDataSetState::dsBrowse, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls = 0;
        answer = c.action;
        d.FailPosts = c.failures;
        d.Append();
        d.FieldByName("N")->SetAsInteger(1);
        if (c.raises) EXPECT_THROW(d.Post(), EDatabaseError);
        else if (c.aborts) EXPECT_THROW(d.Post(), EPostAborted);
        else EXPECT_NO_THROW(d.Post());
        // With daRetry the handler runs once per refused attempt, so 2 failures give 2 calls; the
        // other actions stop after the first.
        EXPECT_EQ(calls, c.action == TDataAction::daRetry ? c.failures : 1);
        EXPECT_EQ(d.State(), c.state);
        EXPECT_EQ(d.Rows.size(), c.rows);
        // After a failed or aborted post this drops the pending insert; after the successful one
        // there is nothing to cancel.
        d.Cancel();
    }
}

TEST(DataSet, FieldMessagesCanBeReplaced) {
    TMemoryDataSet d;
    d.Open();
    auto* n = static_cast<TIntegerField*>(d.FieldByName("N"));
    n->SetDisplayLabel(QStringLiteral("Number"));
    // N is required and limited to -5..5, and its messages use the display label "Number".
    n->Required = true;
    n->MinValue = -5;
    n->MaxValue = 5;
    d.Append();
    const auto message = [](const std::function<void()>& work) -> QString {
        try {
            work();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    };
    EXPECT_EQ(message([&] { n->SetAsInteger(7); }), "7 is not a valid value for field 'Number'. The allowed range is -5 to 5");
    EXPECT_EQ(message([&] { n->SetAsString("x"); }), "'x' is not a valid integer value for field 'Number'");
    EXPECT_EQ(message([&] { d.FieldByName("F")->SetAsString("abc"); }), "'abc' is not a valid floating point value for field 'F'");
    // Neither the 7 nor the "x" was stored, so N is still null when posted.
    EXPECT_EQ(message([&] { d.Post(); }), "Field 'Number' must have a value");
    n->SetAsInteger(-5);
    EXPECT_EQ(n->AsInteger(), -5) << "the bounds are allowed";

    const QString saved = FieldMessage(TFieldMessage::fmFieldRangeError);
    // The template takes %g for the value and the bounds, %s for the label, and %% for a literal
    // percent sign.
    SetFieldMessage(TFieldMessage::fmFieldRangeError, QStringLiteral("%g вне диапазона поля '%s' (%g..%g, 100%%)"));
    EXPECT_EQ(message([&] { n->SetAsInteger(9); }), QStringLiteral("9 вне диапазона поля 'Number' (-5..5, 100%)"));
    // The message table is global, so the original text is put back for the other tests.
    SetFieldMessage(TFieldMessage::fmFieldRangeError, saved);
    d.Cancel();
}

}  // namespace
