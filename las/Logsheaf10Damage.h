#pragma once
// What a table found wrong in the data lines it read: each kind with its
// count and the numbers of its first lines, so that a damaged file is told
// rather than read silently wrong.
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#pragma GCC visibility push(default)

enum TLASDamageKind {
    // Read right: each comma between digits taken as the decimal point gave
    // one number per curve.
    dkDecimalComma,
    // Passed over: a NUL or another control byte among the values.
    dkControlByte,
    // Passed over: the last line (record) holds fewer values than curves.
    dkCutLastLine,
    // Kept: a value that is text ("N/A", "1.2.3") is left empty.
    dkTextInNumber,
    // Passed over: a line of text without a number.
    dkTextLine,
    // Passed over: more or fewer values than curves.
    dkWrongValueCount,
    dkKindCount
};

struct TLASDamageTally {
    int Count = 0;
    // One-based line numbers in the file, the first few only.
    std::vector<int> FirstLines;
};

class TLASDataDamage {
public:
    // Line numbers kept for each kind.
    static constexpr int KeptLines = 5;
    void Add(TLASDamageKind kind, int line);
    bool Any() const;
    const TLASDamageTally& Tally(TLASDamageKind kind) const { return FTallies[size_t(kind)]; }
    // True when the kind's lines are left out of the table.
    static bool PassesOver(TLASDamageKind kind);

private:
    std::array<TLASDamageTally, dkKindCount> FTallies;
};

// The words damage is told in.
struct TLASDamageWords {
    QString Line, Lines;  // before one line number, before several
    QString More;         // after the first numbers; %1 the rest's count
    std::array<QString, dkKindCount> What;
};
// The English words.
const TLASDamageWords& EnglishDamageWords();
// One text per kind found: "lines 12, 15 and 3 more: text in a number
// column, value left empty".
QStringList DamageText(const TLASDataDamage& damage, const TLASDamageWords& words = EnglishDamageWords());

#pragma GCC visibility pop
