/*
 * Counts the damage a table finds in its data lines by kind, keeping for each kind its count and
 * the numbers of its first few lines, and turns those counts into one text per kind found. Add is
 * called once for each damaged line; DamageText reads each kind through Tally and builds its text
 * from the words it is given.
 */
#include "Logsheaf10Damage.h"

#include <algorithm>

void TLASDataDamage::Add(TLASDamageKind kind, int line) {
    TLASDamageTally& t = FTallies[size_t(kind)];
    ++t.Count;
    // Count keeps rising past KeptLines: a sixth line of one kind makes Count 6 and still leaves
    // five numbers.
    if (int(t.FirstLines.size()) < KeptLines) t.FirstLines.push_back(line);
}

bool TLASDataDamage::Any() const {
    return std::any_of(FTallies.begin(), FTallies.end(), [](const TLASDamageTally& t) { return t.Count > 0; });
}

bool TLASDataDamage::PassesOver(TLASDamageKind kind) { return kind != dkDecimalComma && kind != dkTextInNumber; }

const TLASDamageWords& EnglishDamageWords() {
    static const TLASDamageWords words{
        QStringLiteral("line "), QStringLiteral("lines "), QStringLiteral(" and %1 more"),
        {
            QStringLiteral("decimal comma, read as a decimal point"),
            QStringLiteral("NUL or another control byte, line passed over"),
            QStringLiteral("last line cut short, passed over"),
            QStringLiteral("text in a number column, value left empty"),
            QStringLiteral("text without a number, line passed over"),
            QStringLiteral("not one value per curve, line passed over"),
        }};
    return words;
}

QStringList DamageText(const TLASDataDamage& damage, const TLASDamageWords& words) {
    QStringList texts;
    for (int k = 0; k < dkKindCount; ++k) {
        const TLASDamageTally& t = damage.Tally(TLASDamageKind(k));
        if (t.Count == 0) continue;
        QStringList numbers;
        for (const int n : t.FirstLines) numbers << QString::number(n);
        QString text = (t.Count == 1 ? words.Line : words.Lines) + numbers.join(QStringLiteral(", "));
        // Count 8 with five numbers kept gives " and 3 more".
        if (t.Count > int(t.FirstLines.size())) text += words.More.arg(t.Count - int(t.FirstLines.size()));
        // What is indexed by kind, so its texts must follow the order of the enum.
        texts << text + QStringLiteral(": ") + words.What[size_t(k)];
    }
    return texts;
}
