/*
 * Collects labelled facts in a CBatchInfo and writes them either as lines of text or as one JSON
 * object, in the order they were added. Both forms go through ValueText, which turns a number, a
 * string or an unknown value into words for the form wanted. FourccTag and RateFraction make ready
 * text from raw header numbers.
 */
#include "tools/mendo-batch/batchinfo.h"

#include <cstdio>
#include <numeric>

namespace {
std::string RealText(double d)
{
    char sz[32];
    // Ten significant digits hide binary rounding and drop trailing zeros: 29.97 stays 29.97 and
    // 15.0 becomes 15.
    std::snprintf(sz, sizeof(sz), "%.10g", d);
    return sz;
}

// Quotes, backslashes and control characters escaped, as JSON wants.
std::string JsonString(const std::string& str)
{
    std::string strOut = "\"";
    for (const char c : str) {
        // Where char is signed, a byte from 0x80 up would be negative and be taken for a control
        // character.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            strOut += '\\';
            strOut += c;
        } else if (u < 0x20) {
            char sz[8];
            std::snprintf(sz, sizeof(sz), "\\u%04x", unsigned(u));
            strOut += sz;
        } else {
            strOut += c;
        }
    }
    return strOut + "\"";
}

// Merges the lambdas into one callable, so that std::visit picks the one for the type held.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17).
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::string ValueText(const InfoValue& value, bool bJson)
{
    return std::visit(Overloaded{
                          [](std::int64_t n) { return std::to_string(n); },
                          [](double d) { return RealText(d); },
                          [bJson](const std::string& str) { return bJson ? JsonString(str) : str; },
                          [bJson](std::monostate) { return std::string(bJson ? "null" : "unknown"); },
                      },
                      value);
}
} // namespace

void CBatchInfo::Add(std::string strLabel, std::string strKey, InfoValue value, std::string strNote)
{
    m_fields.push_back(InfoField{std::move(strLabel), std::move(strKey), std::move(value), std::move(strNote)});
}

// Notes appear here alone; Json leaves them out.
std::string CBatchInfo::Text() const
{
    std::string str;
    for (const InfoField& field : m_fields) {
        str += field.strLabel + ": " + ValueText(field.value, false);
        if (!field.strNote.empty())
            str += " " + field.strNote;
        str += "\n";
    }
    return str;
}

std::string CBatchInfo::Json() const
{
    std::string str = "{";
    for (const InfoField& field : m_fields) {
        // More than the opening brace means that a field stands before this one.
        if (str.size() > 1)
            str += ", ";
        str += JsonString(field.strKey) + ": " + ValueText(field.value, true);
    }
    return str + "}\n";
}

std::string FourccTag(std::uint32_t nFourcc)
{
    std::string str;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte is the first letter: 0x34363248 gives "H264".
        const auto c = static_cast<unsigned char>((nFourcc >> (8 * i)) & 0xFF);
        // One unprintable byte discards the letters so far and gives the whole number in hex.
        if (c < 0x20 || c > 0x7E) {
            char sz[16];
            std::snprintf(sz, sizeof(sz), "0x%08X", unsigned(nFourcc));
            return sz;
        }
        str += char(c);
    }
    return str;
}

std::optional<std::string> RateFraction(std::uint32_t nRate, std::uint32_t nScale)
{
    // Keeps a zero out of the fraction; otherwise 50 and 2 give "25/1".
    if (nRate == 0 || nScale == 0)
        return std::nullopt;
    const std::uint32_t nGcd = std::gcd(nRate, nScale);
    return std::to_string(nRate / nGcd) + "/" + std::to_string(nScale / nGcd);
}
