/*
 * Quotes strings, splits and joins delimited text, and reads and writes lines and name=value
 * entries over the list's QStringList. DelimitedText and SetDelimitedText use the list's own
 * Delimiter, QuoteChar and StrictDelimiter, and the comma variants run them on a separate list
 * with the default settings. Text and SetText join and split on line breaks. The name=value
 * methods all split a line at its first '='.
 */
#include "StringLists.h"

// For example, a"b quoted with " becomes "a""b".
QString AnsiQuotedStr(const QString& s, QChar q) {
    QString r = s;
    r.replace(q, QString(2, q));
    return q + r + q;
}

// Returns the first match only, so with duplicates the lowest index wins.
int TStringList::IndexOf(const QString& s) const {
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].compare(s, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A single empty item is written as two quote characters, because an empty text reads back as no
// items at all.
QString TStringList::DelimitedText() const {
    if (FItems.size() == 1 && FItems[0].isEmpty()) return QString(2, QuoteChar);
    QStringList parts;
    for (const QString& s : FItems) {
        bool quote = false;
        for (QChar c : s) {
            // Without a strict delimiter, blanks and control characters would split the item on
            // reading, so they force quotes too. For example, items a b and c give "a b",c.
            if (c == QuoteChar || c == Delimiter || (!StrictDelimiter && c.unicode() <= ' ')) {
                quote = true;
                break;
            }
        }
        parts << (quote ? AnsiQuotedStr(s, QuoteChar) : s);
    }
    return parts.join(Delimiter);
}

void TStringList::SetDelimitedText(const QString& text) {
    FItems.clear();
    const int n = text.size();
    int p = 0;
    // Character 0 is not a blank here, so it is kept as text.
    auto blank = [&](int i) { return i < n && text[i].unicode() >= 1 && text[i].unicode() <= ' '; };
    while (blank(p)) ++p;
    while (p < n) {
        QString s;
        // Inside quotes a doubled quote stands for one. The item ends at the next single quote or
        // at the end of the text.
        if (text[p] == QuoteChar) {
            ++p;
            while (p < n) {
                if (text[p] == QuoteChar) {
                    if (p + 1 < n && text[p + 1] == QuoteChar) {
                        s += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text[p++];
            }
        } else {
            const int start = p;
            while (p < n && text[p] != Delimiter && (StrictDelimiter || text[p].unicode() > ' ')) ++p;
            s = text.mid(start, p - start);
        }
        FItems.append(s);
        if (!StrictDelimiter)
            while (blank(p)) ++p;
        if (p < n && text[p] == Delimiter) {
            // A delimiter at the very end adds an empty last item, so "a," gives a and an empty
            // item. Between two delimiters, the unquoted branch reads an empty item, so a,,b gives
            // three items.
            if (p + 1 == n) FItems.append(QString());
            do {
                ++p;
            } while (!StrictDelimiter && blank(p));
        } else if (p < n && text[p] != Delimiter && StrictDelimiter == false && text[p] != QuoteChar) {
            // Text right after a closing quote continues as a new item.
        }
    }
}

QString TStringList::CommaText() const {
    // The copy changes the settings, so this list keeps its own Delimiter and QuoteChar.
    TStringList copy = *this;
    copy.Delimiter = ',';
    copy.QuoteChar = '"';
    copy.StrictDelimiter = false;
    return copy.DelimitedText();
}

void TStringList::SetCommaText(const QString& text) {
    // A fresh list with the default settings parses the text, and only its items are taken.
    TStringList copy;
    copy.SetDelimitedText(text);
    FItems = copy.FItems;
}

QString TStringList::Text() const {
    QString r;
    for (const QString& s : FItems) r += s + QStringLiteral("\r\n");
    return r;
}

void TStringList::SetText(const QString& text) {
    FItems.clear();
    QString cur;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n') {
            FItems.append(cur);
            cur.clear();
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    // Every break ends a line, so Text's output reads back as the same lines. A last line with no
    // break is kept only when it is not empty.
    if (!cur.isEmpty()) FItems.append(cur);
}

int TStringList::IndexOfName(const QString& name) const {
    for (int i = 0; i < FItems.size(); ++i) {
        const int eq = FItems[i].indexOf('=');
        // Lines without '=' never match. The value may itself hold '=' signs.
        if (eq >= 0 && FItems[i].left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString TStringList::Names(int i) const {
    const int eq = FItems[i].indexOf('=');
    return eq < 0 ? QString() : FItems[i].left(eq);
}

QString TStringList::ValueFromIndex(int i) const {
    const int eq = FItems[i].indexOf('=');
    return eq < 0 ? QString() : FItems[i].mid(eq + 1);
}

QString TStringList::Values(const QString& name) const {
    const int i = IndexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TStringList::SetValue(const QString& name, const QString& value) {
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0) FItems.removeAt(i);
        return;
    }
    if (i >= 0)
        FItems[i] = name + '=' + value;
    else
        FItems.append(name + '=' + value);
}

QStringList FirstLinesForMessage(const QStringList& lines) {
    QStringList told = lines.mid(0, MessageListLines);
    // For example, 25 lines give the first 20 and one more line carrying the count 5.
    if (lines.size() > MessageListLines) told << QStringLiteral("... и ещё %1").arg(lines.size() - MessageListLines);
    return told;
}
