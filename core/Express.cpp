/*
 * Parses and evaluates arithmetic expressions over extended-precision numbers: numbers, PI, + - *
 * / ^, unary minus, comparisons, AND/OR, brackets, SIN to ROUND and IF(c, a, b). TRParser tries
 * its registered token constructors in order and accepts only the token types that the previous
 * token allows. Given an expression, it builds tokens into it; given none, it only counts brackets
 * and owed operands for SyntaxCheck's messages. Each open bracket adds 10 to the priority modifier
 * of every token inside it. TExpression::Prepare orders the functions by priority and binds each
 * one to data slots once. GetValue then rewrites the argument slots and runs the functions in that
 * order, each overwriting its first operand's slot with its result.
 */
#include "Express.h"

#include "Components.h"
#include "ExtendedMath.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <set>
#include <string>

namespace {

// The result of any binary arithmetic operator that has a NaN operand.
constexpr Extended NaN = std::numeric_limits<Extended>::quiet_NaN();
// The value that the identifier PI parses to.
constexpr Extended Pi = 3.1415926535897932385L;
// 2^63: integer parts at or beyond it do not fit the 64-bit conversion.
constexpr Extended Int64Limit = 9223372036854775808.0L;

// Token types that may follow an operand (a number, PI or a closing bracket): an operator, a comma
// or a closing bracket.
constexpr TTokenSet AfterOperand{ttBinaryOperator, ttCloseBracket, ttComma, ttComparison, ttLogicOperator};
// Token types that may start an expression or follow an operator, opening bracket or comma;
// ttConst here lets a signed number such as -3 follow "*".
constexpr TTokenSet AfterOperator{ttUnaryOperator, ttFunction, ttIdentifier, ttConst, ttOpenBracket};

// The old runtime trimmed every control character along with the blank.
bool IsBlank(QChar c) { return c.unicode() <= ' '; }

// Skips leading blanks and control characters; Scan calls it before every token, so blanks between
// tokens never reach a constructor.
QStringView TrimLeft(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return text.mid(i);
}

// ASCII-only tests, so digits and letters of other scripts never start a number or a keyword.
bool IsAsciiDigit(QChar c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(QChar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An arithmetic result from operands that are not NaN: NaN means an invalid
// operation, an infinity from finite operands an overflow.
[[gnu::always_inline]] inline Extended Checked(Extended r, Extended a, Extended b = 0) {
    // The usual case costs one test; the checks below run only for a NaN or infinite result.
    if (std::isfinite(r)) [[likely]]
        return r;
    if (std::isnan(r)) throw EInvalidOp();
    // Overflow is raised only when both operands were finite; an operand that is already infinite
    // yields its infinite result unchanged, e.g. inf + 1.
    if (std::isfinite(a) && std::isfinite(b)) throw EOverflow();
    return r;
}

// x^0 is 1 for every base, 0 and NaN included; 0 to a negative power raises a division by zero
// instead of giving an infinity; other results pass through Checked, so (-8)^0.5 raises
// EInvalidOp.
Extended Power(Extended base, Extended exponent) {
    if (exponent == 0) return 1;
    if (base == 0 && exponent < 0) throw EZeroDivide();
    return Checked(std::pow(base, exponent), base, exponent);
}

// Matches a word of identifier characters, in any letter case.
bool IsWord(QStringView run, const char* word) {
    // Compares the whole run, so with IdentRun's result "PIE" is not PI and "SINX" is not SIN.
    return run.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Identifier characters are ASCII digits and letters, the underscore and U+00C0 to U+00FF; a
// keyword must be followed by some other character to be recognised.
bool IsIdentChar(QChar c) {
    const char16_t u = c.unicode();
    return IsAsciiDigit(c) || IsAsciiLetter(c) || u == '_' || (u >= 0x00C0 && u <= 0x00FF);
}

// The longest prefix of identifier characters; it is empty when text starts with anything else.
QStringView IdentRun(QStringView text) {
    qsizetype n = 0;
    while (n < text.size() && IsIdentChar(text[n])) ++n;
    return text.left(n);
}

// Truth of a number for AND, OR and IF; NaN raises EInvalidOp. Below ExtendedMath::SmallLimit,
// ExtendedMath::LowByteOfWholePart of the magnitude decides.
bool IsTrueValue(Extended value) {
    if (std::isnan(value)) throw EInvalidOp();
    const Extended magnitude = std::fabs(value);
    if (magnitude < ExtendedMath::SmallLimit) [[likely]]
        return ExtendedMath::LowByteOfWholePart(magnitude);
    // Above that limit the value is truncated, not rounded, and the low 8 bits of the whole part
    // decide: a whole part of 512 gives false and 513 gives true.
    const Extended t = std::trunc(value);
    // Outside [-2^63, 2^63) the cast to int64_t would not hold the value, so it raises instead.
    if (t >= Int64Limit || t < -Int64Limit) throw EInvalidOp();
    return (static_cast<int64_t>(t) & 0xFF) != 0;
}

// ---- tokens

void TConst::Prepare() { FExp.DataArray[Position] = FValue; }

// priority is the operator's own rank; priorityModifier is the parser's CurrentPriority, which
// grows by 10 per open bracket; directions tell Prepare on which side to look for each operand
// slot.
TFunction::TFunction(TExpression& expression, TTokenType type, int priority, int priorityModifier,
                     std::vector<int> directions)
    : TToken(expression, type),
      ArgDirections(std::move(directions)),
      FPriority(priority),
      FPriorityModifier(priorityModifier) {}

// Unary minus ranks 4, above every binary operator, and takes its one operand from the right.
TUnaryOperator::TUnaryOperator(TExpression& expression, int priorityModifier)
    : TFunction(expression, ttUnaryOperator, 4, priorityModifier, {adRight}) {}

void TUnaryOperator::Process() {
    Extended& x = Arg(0);
    x = -x;
}

namespace {
// + and - rank 1, * and / rank 2, and anything else ranks 3; of the accepted operator characters,
// only ^ reaches the default.
int BinaryPriority(char op) {
    switch (op) {
    case '+':
    case '-': return 1;
    case '*':
    case '/': return 2;
    default: return 3;
    }
}
}  // namespace

TBinaryOperator::TBinaryOperator(TExpression& expression, char op, int priorityModifier)
    : TFunction(expression, ttBinaryOperator, BinaryPriority(op), priorityModifier, {adLeft, adRight}),
      FBType(op) {}

// The result overwrites the left operand's slot, which is the first slot Prepare bound to this
// operator.
void TBinaryOperator::Process() {
    Extended& l = Arg(0);
    const Extended r = Arg(1);
    // NaN operands propagate as NaN here, whereas comparisons and logic operators raise on them.
    if (std::isnan(l) || std::isnan(r)) {
        l = NaN;
        return;
    }
    switch (FBType) {
    case '+': l = Checked(l + r, l, r); break;
    case '-': l = Checked(l - r, l, r); break;
    case '*': l = Checked(l * r, l, r); break;
    case '/':
        // 0/0 is an invalid operation and any other x/0 is a division by zero; neither yields an
        // infinity.
        if (r == 0) {
            if (l == 0) throw EInvalidOp();
            throw EZeroDivide();
        }
        l = Checked(l / r, l, r);
        break;
    default: l = Power(l, r); break;
    }
}

// Comparisons rank 1, like + and - and the logic operators; Prepare's stable sort keeps functions
// of equal effective priority in their existing order.
TComparisonOperator::TComparisonOperator(TExpression& expression, TComparisonType type, int priorityModifier)
    : TFunction(expression, ttComparison, 1, priorityModifier, {adLeft, adRight}), FCType(type) {}

void TComparisonOperator::Process() {
    Extended& l = Arg(0);
    const Extended r = Arg(1);
    // Unlike arithmetic, a NaN operand raises here.
    if (std::isnan(l) || std::isnan(r)) throw EInvalidOp();
    bool result = false;
    switch (FCType) {
    case ctLess: result = l < r; break;
    case ctBigger: result = l > r; break;
    // Equality uses ExtendedMath::SameValue rather than ==, and <> is its exact negation, so = and
    // <> never agree.
    case ctEqual: result = ExtendedMath::SameValue(l, r); break;
    case ctLessOrEqual: result = l <= r; break;
    case ctBiggerOrEqual: result = l >= r; break;
    case ctNotEqual: result = !ExtendedMath::SameValue(l, r); break;
    }
    // The result is 1 or 0, which IF, AND, OR and arithmetic can all use.
    l = result ? 1 : 0;
}

TLogicOperator::TLogicOperator(TExpression& expression, TBinaryLogicType type, int priorityModifier)
    : TFunction(expression, ttLogicOperator, 1, priorityModifier, {adLeft, adRight}), FLType(type) {}

void TLogicOperator::Process() {
    Extended& l = Arg(0);
    // Both sides go through IsTrueValue before they are combined, so a NaN on either side raises
    // even when the other side alone decides the result.
    const bool a = IsTrueValue(l);
    const bool b = IsTrueValue(Arg(1));
    l = (FLType == ltOr ? (a || b) : (a && b)) ? 1 : 0;
}

// Functions rank 5, the highest, and take their one operand from the right.
TBasicFunction::TBasicFunction(TExpression& expression, TBasicFuncions type, int priorityModifier)
    : TFunction(expression, ttFunction, 5, priorityModifier, {adRight}), FFType(type) {}

void TBasicFunction::Process() {
    Extended& x = Arg(0);
    // ROUND is handled first because, unlike the other functions, it raises on NaN; a rounded
    // magnitude of 2^63 or more also raises, e.g. ROUND(1E19).
    if (FFType == bfRound) {
        if (std::isnan(x)) throw EInvalidOp();
        const Extended r = std::nearbyint(x);  // the default rounding mode: halves to even
        if (r >= Int64Limit || r < -Int64Limit) throw EInvalidOp();
        x = r;
        return;
    }
    // Every function other than ROUND passes NaN through unchanged.
    if (std::isnan(x)) return;
    switch (FFType) {
    case bfSin: x = Checked(ExtendedMath::Sin(x), x); break;
    case bfCos: x = Checked(ExtendedMath::Cos(x), x); break;
    case bfTan: x = Checked(ExtendedMath::Tan(x), x); break;
    case bfAtan: x = Checked(ExtendedMath::ArcTan(x), x); break;
    case bfSqrt:
        // A negative argument raises EInvalidOp; -0 passes because -0 < 0 is false.
        if (x < 0) throw EInvalidOp();
        x = ExtendedMath::Sqrt(x);
        break;
    case bfLog:
    case bfLn:
        // For LOG (base 10) and LN alike, zero raises a division by zero and a negative argument
        // an invalid operation.
        if (x == 0) throw EZeroDivide();
        if (x < 0) throw EInvalidOp();
        x = FFType == bfLog ? ExtendedMath::Log10(x) : ExtendedMath::Ln(x);
        break;
    // Unreachable: ROUND returned above.
    case bfRound: break;
    }
}

// IF ranks 5 like the other functions and takes three operands, all from the right: the condition,
// the then-value and the else-value.
TIfFunction::TIfFunction(TExpression& expression, int priorityModifier)
    : TFunction(expression, ttFunction, 5, priorityModifier, {adRight, adRight, adRight}) {}

void TIfFunction::Process() {
    Extended& c = Arg(0);
    // The chosen value is copied into the condition's slot; a NaN condition raises, while a NaN
    // chosen value passes through.
    c = IsTrueValue(c) ? Arg(1) : Arg(2);
}

// ---- expression

void TExpression::Prepare() {
    // Functions with the highest effective priority run first; stable_sort keeps functions of
    // equal priority in their existing order.
    std::stable_sort(FFunctions.begin(), FFunctions.end(), [](const auto& a, const auto& b) {
        return a->EffectivePriority() > b->EffectivePriority();
    });
    const int n = static_cast<int>(FArguments.size());
    // One slot per argument; each argument's Prepare later writes its value there, as
    // TConst::Prepare does at its Position.
    DataArray.assign(n, 0);
    // The free slots, ordered: the nearest one either way is found without
    // walking the taken ones, which a chain a + b + c + ... would make
    // quadratic in its length.
    std::set<int> free;
    // Inserting at the end with a hint keeps filling the set linear.
    for (int s = 0; s < n; ++s) free.insert(free.end(), s);
    // Each function binds its operands to free slots from its Position. A left operand takes the
    // largest free slot below the start. A right operand takes the smallest free slot at or above
    // it, and the start moves there for the next right operand. E.g. with free slots {0,1,2} and
    // start 1, a binary operator takes 0 and 1, then frees 0 for its result, which leaves {0,2}.
    for (const auto& f : FFunctions) {
        f->ArgsIndexes.assign(f->ArgDirections.size(), -1);
        int start = f->Position;
        for (size_t k = 0; k < f->ArgDirections.size(); ++k) {
            int slot = -1;
            if (f->ArgDirections[k] == adLeft) {
                // std::min keeps the search inside the slots when Position lies past the last
                // argument.
                if (auto below = free.lower_bound(std::min(start, n)); below != free.begin()) slot = *std::prev(below);
            } else {
                if (auto above = free.lower_bound(std::max(start, 0)); above != free.end()) slot = start = *above;
            }
            // No free slot on the needed side means an operand is missing there.
            if (slot < 0) throw Exception(QStringLiteral("Expression: ArgLink failed"));
            free.erase(slot);
            f->ArgsIndexes[k] = slot;
        }
        // The result lands in the first slot, an operand for what follows.
        if (!f->ArgsIndexes.empty()) free.insert(f->ArgsIndexes[0]);
    }
    // The last function to run leaves the final value in its first slot; with no functions, the
    // lone argument in slot 0 is the value.
    FResultIndex = FFunctions.empty() || FFunctions.back()->ArgsIndexes.empty() ? 0
                                                                               : FFunctions.back()->ArgsIndexes[0];
    FPrepared = true;
}

Extended TExpression::GetValue() {
    // Preparation happens once and is reused by later calls.
    if (!FPrepared) Prepare();
    if (FArguments.empty()) throw Exception(QStringLiteral("Expression: no arguments"));
    // Process overwrites slots with results, so every run must first rewrite the argument values.
    for (const auto& a : FArguments) a->Prepare();
    return ProcessFunctions();
}

Extended TExpression::ProcessFunctions() {
    for (const auto& f : FFunctions) f->Process();
    return DataArray[FResultIndex];
}

// True only when every argument's Check passes; also true for an expression with no arguments.
bool TExpression::CheckArguments() const {
    return std::all_of(FArguments.begin(), FArguments.end(), [](const auto& a) { return a->Check(); });
}

// ---- constructors

bool TFunctionConstructor::SyntaxCheck(QStringView&) {
    // An operator needs one more operand than it gives back; RequestedArgumentsCount counts the
    // operands still owed and starts at 1 in TRParser::SyntaxCheck.
    AdjustRequestedArgumentsCount();
    return true;
}

void TFunctionConstructor::AdjustRequestedArgumentsCount() { ++FParser.RequestedArgumentsCount; }

bool TArgumentConstructor::SyntaxCheck(QStringView&) {
    // An operand pays off one owed operand, so "1+2" takes the count through 1, 0, 1, 0.
    AdjustRequestedArgumentsCount();
    return true;
}

void TArgumentConstructor::AdjustRequestedArgumentsCount() { --FParser.RequestedArgumentsCount; }

// The built-in tokens, tried in the order the parser registers them.
namespace {

// Numbers, optionally signed. This constructor is tried first, so after an operator "-3" becomes
// the constant -3, not a unary minus.
class TConstConstructor : public TArgumentConstructor {
public:
    explicit TConstConstructor(TRParser& parser);
    bool Parse(QStringView& text, TExpression& expression) override;
    bool SyntaxCheck(QStringView& text) override;

private:
    // Length of the number at the front of text (0 when none) and its value.
    static int Match(QStringView text, Extended& value);
};

class TBinaryOperatorConstructor : public TFunctionConstructor {
public:
    explicit TBinaryOperatorConstructor(TRParser& parser);
    bool Parse(QStringView& text, TExpression& expression) override;
    bool SyntaxCheck(QStringView& text) override;
};

class TComparisonConstructor : public TFunctionConstructor {
public:
    explicit TComparisonConstructor(TRParser& parser);
    bool Parse(QStringView& text, TExpression& expression) override;
    bool SyntaxCheck(QStringView& text) override;

private:
    static int Match(QStringView text, TComparisonType& type);
};

// Brackets create no token; they change only the priority modifier and the bracket count.
class TOpenBracketConstructor : public TTokenConstructor {
public:
    explicit TOpenBracketConstructor(TRParser& parser);
    bool Parse(QStringView& text, TExpression& expression) override;
    bool SyntaxCheck(QStringView& text) override;
};

class TCloseBracketConstructor : public TTokenConstructor {
public:
    explicit TCloseBracketConstructor(TRParser& parser);
    bool Parse(QStringView& text, TExpression& expression) override;
    bool SyntaxCheck(QStringView& text) override;
};

// Unary minus may be followed only by a function, PI or an opening bracket.
class TUnaryOperatorConstructor : public TTokenConstructor {
public:
    explicit TUnaryOperatorConstructor(TRParser& parser);
    bool Parse(QStringView& text, TExpression& expression) override;
    bool SyntaxCheck(QStringView& text) override;
};

class TBasicFunctionConstructor : public TTokenConstructor {
public:
    explicit TBasicFunctionConstructor(TRParser& parser);
    bool Parse(QStringView& text, TExpression& expression) override;
    bool SyntaxCheck(QStringView& text) override;

private:
    static int Match(QStringView text, TBasicFuncions& type);
};

// The named constant PI.
class TConstIdentConstructor : public TArgumentConstructor {
public:
    explicit TConstIdentConstructor(TRParser& parser);
    bool Parse(QStringView& text, TExpression& expression) override;
    bool SyntaxCheck(QStringView& text) override;
};

class TLogicOperatorConstructor : public TFunctionConstructor {
public:
    explicit TLogicOperatorConstructor(TRParser& parser);
    bool Parse(QStringView& text, TExpression& expression) override;
    bool SyntaxCheck(QStringView& text) override;

private:
    static int Match(QStringView text, TBinaryLogicType& type);
};

class TIfFunctionConstructor : public TFunctionConstructor {
public:
    explicit TIfFunctionConstructor(TRParser& parser);
    bool Parse(QStringView& text, TExpression& expression) override;
    bool SyntaxCheck(QStringView& text) override;
    // IF asks for two operands beyond the one it gives back.
    void AdjustRequestedArgumentsCount() override;
};

// Commas separate IF's operands; they create no token and leave the operand count unchanged.
class TCommaConstructor : public TTokenConstructor {
public:
    explicit TCommaConstructor(TRParser& parser);
    bool Parse(QStringView& text, TExpression& expression) override;
    bool SyntaxCheck(QStringView& text) override;
};

TConstConstructor::TConstConstructor(TRParser& parser) : TArgumentConstructor(parser, ttConst, AfterOperand) {}

// First collects the longest run of number characters, allowing a sign only at its start or after
// an E. The whole run must then be valid, so "1E" and "1.2.3" give no number at all rather than a
// shorter one.
int TConstConstructor::Match(QStringView text, Extended& value) {
    qsizetype n = 0;
    while (n < text.size()) {
        const QChar c = text[n];
        const bool signAllowed = n == 0 || text[n - 1] == 'E' || text[n - 1] == 'e';
        if (IsAsciiDigit(c) || c == '.' || c == 'E' || c == 'e' || ((c == '+' || c == '-') && signAllowed))
            ++n;
        else
            break;
    }
    if (n == 0) return 0;
    // Decimal syntax: sign, digits with at most one '.', optional exponent.
    const QByteArray run = text.left(n).toLatin1();
    qsizetype i = 0;
    bool negative = false;
    // The sign is stripped before from_chars, which does not accept a leading '+', and applied
    // afterwards.
    if (run[i] == '+' || run[i] == '-') negative = run[i++] == '-';
    const qsizetype mantissa = i;
    int digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(run[i]))) ++i, ++digits;
    if (i < n && run[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(run[i]))) ++i, ++digits;
    }
    // At least one digit is needed before or after the point, so ".5" and "5." are numbers but "."
    // is not; "-(" fails here and is left to unary minus.
    if (digits == 0) return 0;
    if (i < n && (run[i] == 'e' || run[i] == 'E')) {
        ++i;
        if (i < n && (run[i] == '+' || run[i] == '-')) ++i;
        int exponentDigits = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(run[i]))) ++i, ++exponentDigits;
        if (exponentDigits == 0) return 0;
    }
    if (i != n) return 0;
    Extended v = 0;
    const char* first = run.constData() + mantissa;
    const char* last = run.constData() + n;
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != last) return 0;  // out of range counts as no number
    value = negative ? -v : v;
    return static_cast<int>(n);
}

bool TConstConstructor::Parse(QStringView& text, TExpression& expression) {
    Extended v = 0;
    const int n = Match(text, v);
    if (n == 0) return false;
    expression.InsertToken(std::make_unique<TConst>(expression, v));
    text = text.mid(n);
    return true;
}

// Checks the same number that Parse would read, without building a token, then pays off one owed
// operand.
bool TConstConstructor::SyntaxCheck(QStringView& text) {
    Extended v = 0;
    const int n = Match(text, v);
    if (n == 0) return false;
    text = text.mid(n);
    return TArgumentConstructor::SyntaxCheck(text);
}

TBinaryOperatorConstructor::TBinaryOperatorConstructor(TRParser& parser)
    : TFunctionConstructor(parser, ttBinaryOperator, AfterOperator) {}

// The five binary operator characters. A '-' is taken as binary only after an operand, because
// Allowed after an operator holds no binary operator.
bool IsBinaryOperatorChar(QStringView text) {
    return !text.isEmpty() && QStringView(u"*+-/^").contains(text[0]);
}

bool TBinaryOperatorConstructor::Parse(QStringView& text, TExpression& expression) {
    if (!IsBinaryOperatorChar(text)) return false;
    expression.InsertToken(
        std::make_unique<TBinaryOperator>(expression, static_cast<char>(text[0].unicode()), FParser.CurrentPriority));
    text = text.mid(1);
    return true;
}

bool TBinaryOperatorConstructor::SyntaxCheck(QStringView& text) {
    if (!IsBinaryOperatorChar(text)) return false;
    text = text.mid(1);
    return TFunctionConstructor::SyntaxCheck(text);
}

TComparisonConstructor::TComparisonConstructor(TRParser& parser)
    : TFunctionConstructor(parser, ttComparison, AfterOperator) {}

// Two-character operators are tested first, so "<=" is not read as "<" followed by "=".
int TComparisonConstructor::Match(QStringView text, TComparisonType& type) {
    if (text.startsWith(u"<=")) return type = ctLessOrEqual, 2;
    if (text.startsWith(u"<>")) return type = ctNotEqual, 2;
    if (text.startsWith(u">=")) return type = ctBiggerOrEqual, 2;
    if (text.startsWith(u'<')) return type = ctLess, 1;
    if (text.startsWith(u'=')) return type = ctEqual, 1;
    if (text.startsWith(u'>')) return type = ctBigger, 1;
    return 0;
}

bool TComparisonConstructor::Parse(QStringView& text, TExpression& expression) {
    TComparisonType type{};
    const int n = Match(text, type);
    if (n == 0) return false;
    expression.InsertToken(std::make_unique<TComparisonOperator>(expression, type, FParser.CurrentPriority));
    text = text.mid(n);
    return true;
}

bool TComparisonConstructor::SyntaxCheck(QStringView& text) {
    TComparisonType type{};
    const int n = Match(text, type);
    if (n == 0) return false;
    text = text.mid(n);
    return TFunctionConstructor::SyntaxCheck(text);
}

TOpenBracketConstructor::TOpenBracketConstructor(TRParser& parser)
    : TTokenConstructor(parser, ttOpenBracket, AfterOperator) {}

// Tokens from here to the matching close carry a priority modifier 10 higher than those outside.
bool TOpenBracketConstructor::Parse(QStringView& text, TExpression& expression) {
    if (!SyntaxCheck(text)) return false;
    (void)expression;
    FParser.CurrentPriority += 10;
    return true;
}

bool TOpenBracketConstructor::SyntaxCheck(QStringView& text) {
    if (!text.startsWith(u'(')) return false;
    text = text.mid(1);
    ++FParser.BracketsCount;
    return true;
}

TCloseBracketConstructor::TCloseBracketConstructor(TRParser& parser)
    : TTokenConstructor(parser, ttCloseBracket, AfterOperand) {}

bool TCloseBracketConstructor::Parse(QStringView& text, TExpression& expression) {
    if (!SyntaxCheck(text)) return false;
    (void)expression;
    // Restores the modifier of the enclosing level.
    FParser.CurrentPriority -= 10;
    return true;
}

// This may drive BracketsCount negative; Scan stops at once when it does.
bool TCloseBracketConstructor::SyntaxCheck(QStringView& text) {
    if (!text.startsWith(u')')) return false;
    text = text.mid(1);
    --FParser.BracketsCount;
    return true;
}

TUnaryOperatorConstructor::TUnaryOperatorConstructor(TRParser& parser)
    : TTokenConstructor(parser, ttUnaryOperator, {ttFunction, ttIdentifier, ttOpenBracket}) {}

bool TUnaryOperatorConstructor::Parse(QStringView& text, TExpression& expression) {
    if (!SyntaxCheck(text)) return false;
    expression.InsertToken(std::make_unique<TUnaryOperator>(expression, FParser.CurrentPriority));
    return true;
}

// Takes the '-' alone and owes nothing, since it takes one operand and gives one back. "- 5"
// fails: the space stops TConstConstructor from reading -5, and no number may follow unary minus.
bool TUnaryOperatorConstructor::SyntaxCheck(QStringView& text) {
    if (!text.startsWith(u'-')) return false;
    text = text.mid(1);
    return true;
}

TBasicFunctionConstructor::TBasicFunctionConstructor(TRParser& parser)
    : TTokenConstructor(parser, ttFunction, {ttOpenBracket}) {}

// Only a whole identifier run matches, in any letter case: "sin" and "Sqrt" match, "SINE" does
// not; the name must be followed by an opening bracket.
int TBasicFunctionConstructor::Match(QStringView text, TBasicFuncions& type) {
    static const struct {
        const char* Name;
        TBasicFuncions Type;
    } names[] = {{"SIN", bfSin},   {"COS", bfCos}, {"TAN", bfTan}, {"ATAN", bfAtan},
                 {"SQRT", bfSqrt}, {"LOG", bfLog}, {"LN", bfLn},   {"ROUND", bfRound}};
    const QStringView run = IdentRun(text);
    for (const auto& n : names)
        if (IsWord(run, n.Name)) {
            type = n.Type;
            return static_cast<int>(run.size());
        }
    return 0;
}

bool TBasicFunctionConstructor::Parse(QStringView& text, TExpression& expression) {
    TBasicFuncions type{};
    const int n = Match(text, type);
    if (n == 0) return false;
    expression.InsertToken(std::make_unique<TBasicFunction>(expression, type, FParser.CurrentPriority));
    text = text.mid(n);
    return true;
}

// Like unary minus, functions owe nothing: they take one operand and give one back.
bool TBasicFunctionConstructor::SyntaxCheck(QStringView& text) {
    TBasicFuncions type{};
    const int n = Match(text, type);
    if (n == 0) return false;
    text = text.mid(n);
    return true;
}

TConstIdentConstructor::TConstIdentConstructor(TRParser& parser)
    : TArgumentConstructor(parser, ttIdentifier, AfterOperand) {}

// PI in any letter case becomes a constant token holding Pi.
bool TConstIdentConstructor::Parse(QStringView& text, TExpression& expression) {
    const QStringView run = IdentRun(text);
    if (!IsWord(run, "PI")) return false;
    expression.InsertToken(std::make_unique<TConst>(expression, Pi));
    text = text.mid(run.size());
    return true;
}

bool TConstIdentConstructor::SyntaxCheck(QStringView& text) {
    const QStringView run = IdentRun(text);
    if (!IsWord(run, "PI")) return false;
    text = text.mid(run.size());
    return TArgumentConstructor::SyntaxCheck(text);
}

TLogicOperatorConstructor::TLogicOperatorConstructor(TRParser& parser)
    : TFunctionConstructor(parser, ttLogicOperator, AfterOperator) {}

// The returned lengths equal the run's length, since IsWord matched the whole run.
int TLogicOperatorConstructor::Match(QStringView text, TBinaryLogicType& type) {
    const QStringView run = IdentRun(text);
    if (IsWord(run, "OR")) return type = ltOr, 2;
    if (IsWord(run, "AND")) return type = ltAnd, 3;
    return 0;
}

bool TLogicOperatorConstructor::Parse(QStringView& text, TExpression& expression) {
    TBinaryLogicType type{};
    const int n = Match(text, type);
    if (n == 0) return false;
    expression.InsertToken(std::make_unique<TLogicOperator>(expression, type, FParser.CurrentPriority));
    text = text.mid(n);
    return true;
}

bool TLogicOperatorConstructor::SyntaxCheck(QStringView& text) {
    TBinaryLogicType type{};
    const int n = Match(text, type);
    if (n == 0) return false;
    text = text.mid(n);
    return TFunctionConstructor::SyntaxCheck(text);
}

TIfFunctionConstructor::TIfFunctionConstructor(TRParser& parser)
    : TFunctionConstructor(parser, ttFunction, {ttOpenBracket}) {}

bool TIfFunctionConstructor::Parse(QStringView& text, TExpression& expression) {
    const QStringView run = IdentRun(text);
    if (!IsWord(run, "IF")) return false;
    expression.InsertToken(std::make_unique<TIfFunction>(expression, FParser.CurrentPriority));
    text = text.mid(run.size());
    return true;
}

bool TIfFunctionConstructor::SyntaxCheck(QStringView& text) {
    const QStringView run = IdentRun(text);
    if (!IsWord(run, "IF")) return false;
    text = text.mid(run.size());
    return TFunctionConstructor::SyntaxCheck(text);
}

// IF gives one value for three operands, so it owes two more; IF(1,2,3) takes the count through 1,
// 3, 2, 1, 0.
void TIfFunctionConstructor::AdjustRequestedArgumentsCount() { FParser.RequestedArgumentsCount += 2; }

TCommaConstructor::TCommaConstructor(TRParser& parser) : TTokenConstructor(parser, ttComma, AfterOperator) {}

// A comma creates no token; Parse only consumes it.
bool TCommaConstructor::Parse(QStringView& text, TExpression& expression) {
    (void)expression;
    return SyntaxCheck(text);
}

bool TCommaConstructor::SyntaxCheck(QStringView& text) {
    if (!text.startsWith(u',')) return false;
    text = text.mid(1);
    return true;
}

}  // namespace

// ---- parser

TRParser::TRParser() {
    // Registration order is trying order; putting numbers before the operators decides that "-3"
    // after an operator is read as a signed constant.
    RegisterConstructor<TConstConstructor>();
    RegisterConstructor<TBinaryOperatorConstructor>();
    RegisterConstructor<TComparisonConstructor>();
    RegisterConstructor<TOpenBracketConstructor>();
    RegisterConstructor<TCloseBracketConstructor>();
    RegisterConstructor<TUnaryOperatorConstructor>();
    RegisterConstructor<TBasicFunctionConstructor>();
    RegisterConstructor<TConstIdentConstructor>();
    RegisterConstructor<TLogicOperatorConstructor>();
    RegisterConstructor<TIfFunctionConstructor>();
    RegisterConstructor<TCommaConstructor>();
}

// Shared by building and checking: when expression is set, each constructor's Parse inserts
// tokens; when it is null, only SyntaxCheck runs.
TRParser::TScanResult TRParser::Scan(TExpression* expression) {
    CurrentPriority = 0;
    ArgumentsCount = 0;
    CurrentArgument = 0;
    BracketsCount = 0;
    TScanResult r;
    r.Allowed = AfterOperator;
    QStringView text(FText);
    // Each round trims blanks and accepts the first allowed constructor that matches; that token's
    // NextTokens then limit the next round.
    while (true) {
        text = TrimLeft(text);
        if (text.isEmpty()) break;
        bool accepted = false;
        for (const auto& c : FConstructors) {
            if (!r.Allowed.Contains(c->TokenType())) continue;
            // Each constructor works on a copy of the text, so one that fails leaves the text
            // untouched for the next.
            QStringView rest = text;
            if (expression ? c->Parse(rest, *expression) : c->SyntaxCheck(rest)) {
                text = rest;
                r.Allowed = c->NextTokens();
                r.LastType = c->TokenType();
                r.HasToken = true;
                accepted = true;
                break;
            }
        }
        // No allowed constructor matched; Rest keeps the unread text for SyntaxCheck's message.
        if (!accepted) {
            r.Ok = false;
            break;
        }
        if (expression) ArgumentsCount = expression->GetArgumentsCount();
        // More brackets closed than opened: nothing after it can make sense.
        if (BracketsCount < 0) {
            r.Ok = false;
            break;
        }
    }
    r.Rest = text;
    return r;
}

// Returns null when the text does not scan, has no argument, or Scan or Prepare throws a
// std::exception; Prepare runs here so that binding errors show now and not in GetValue.
std::unique_ptr<TExpression> TRParser::BuildExpression(void* owner) {
    auto expression = std::make_unique<TExpression>(owner);
    try {
        const TScanResult r = Scan(expression.get());
        if (!r.Ok || expression->GetArgumentsCount() == 0) return nullptr;
        expression->Prepare();
    } catch (const std::exception&) {
        return nullptr;
    }
    return expression;
}

// Russian display names of the token types for the Expected message; any other value gives an
// empty string.
QString ExpressTexts::TokenTypeName(TTokenType type) {
    switch (type) {
    case ttUnaryOperator: return QStringLiteral("унарный оператор");
    case ttBinaryOperator: return QStringLiteral("бинарный оператор");
    case ttFunction: return QStringLiteral("функция");
    case ttIdentifier: return QStringLiteral("идентификатор");
    case ttConst: return QStringLiteral("константа");
    case ttOpenBracket: return QStringLiteral("открывающая скобка");
    case ttCloseBracket: return QStringLiteral("закрывающая скобка");
    case ttComma: return QStringLiteral("запятая");
    case ttComparison: return QStringLiteral("оператор сравнения");
    case ttLogicOperator: return QStringLiteral("логический оператор");
    }
    return {};
}

QString TRParser::SyntaxCheck() {
    using namespace ExpressTexts;
    // Blank text, control characters included, gets its own message before any scanning.
    if (std::all_of(FText.begin(), FText.end(), IsBlank)) return EmptyString;
    RequestedArgumentsCount = 1;
    TScanResult r;
    try {
        r = Scan(nullptr);
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    }
    // When scanning stopped where an identifier was allowed and IsValidIdent accepts the unread
    // word, the message names it, e.g. "2*x" reports x.
    if (!r.Ok && BracketsCount >= 0 && r.Allowed.Contains(ttIdentifier)) {
        const QStringView run = IdentRun(r.Rest);
        if (IsValidIdent(run.toString())) return UnknownIdentifier + run.toString();
    }
    // Checks run in this order: owed operands, extra closing bracket, unexpected token or ending,
    // unclosed bracket. "1+" gives ArgumentsMismatch because one operand is still owed.
    if (RequestedArgumentsCount != 0) return ArgumentsMismatch;
    if (BracketsCount < 0) return ExtraCloseBracket;
    const auto expected = [&] {
        QStringList names;
        // Walks the enum from ttUnaryOperator to ttLogicOperator and offers a closing bracket only
        // while one is open; for "1 2" the list names the binary operator, comma, comparison and
        // logic operator.
        for (int t = ttUnaryOperator; t <= ttLogicOperator; ++t) {
            const auto type = static_cast<TTokenType>(t);
            if (!r.Allowed.Contains(type)) continue;
            if (type == ttCloseBracket && BracketsCount <= 0) continue;
            names << TokenTypeName(type);
        }
        return Expected + names.join(Or);
    };
    if (!r.Ok) return expected();
    // A text may end only after a number, PI or a closing bracket.
    if (r.LastType != ttIdentifier && r.LastType != ttConst && r.LastType != ttCloseBracket) return expected();
    if (BracketsCount > 0) return MissingCloseBracket;
    // An empty string means the text has no error.
    return {};
}

// One parser, built on the first call and then shared by every caller.
TRParser& RParser() {
    static TRParser parser;
    return parser;
}
