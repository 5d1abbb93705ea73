#include "json_reader.h"

#include <algorithm>

QString JValue::goKind() const {
    switch (kind) {
    case Null:
        return QStringLiteral("null");
    case Bool:
        return QStringLiteral("bool");
    case Number:
        return QStringLiteral("number");
    case String:
        return QStringLiteral("string");
    case Array:
        return QStringLiteral("array");
    case Object:
        return QStringLiteral("object");
    }
    return {};
}

namespace {

struct ParseFailure {
    qsizetype pos;
    QString message;
};

class Parser {
public:
    explicit Parser(const QByteArray &text) : s(text) {}

    JValue document() {
        skipSpace();
        JValue v = value();
        skipSpace();
        if (p < s.size())
            fail(QStringLiteral("invalid character %1 after top-level value").arg(quoted(p)));
        return v;
    }

private:
    const QByteArray &s;
    qsizetype p = 0;

    [[noreturn]] void fail(const QString &message) {
        throw ParseFailure{p, p >= s.size() ? QStringLiteral("unexpected end of JSON input")
                                            : message};
    }

    QString quoted(qsizetype at) const {
        if (at >= s.size())
            return QStringLiteral("EOF");
        const char c = s[at];
        if (c == '\'')
            return QStringLiteral("'\\''");
        if (static_cast<unsigned char>(c) < 0x20)
            return QStringLiteral("'\\x%1'").arg(static_cast<int>(c), 2, 16, QLatin1Char('0'));
        return QStringLiteral("'%1'").arg(QChar::fromLatin1(c));
    }

    void skipSpace() {
        for (;;) {
            while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r'))
                ++p;
            if (p + 1 < s.size() && s[p] == '/' && s[p + 1] == '/') {
                while (p < s.size() && s[p] != '\n')
                    ++p;
                continue;
            }
            if (p + 1 < s.size() && s[p] == '/' && s[p + 1] == '*') {
                const qsizetype end = s.indexOf("*/", p + 2);
                if (end < 0) {
                    p = s.size();
                    fail(QStringLiteral("unexpected end of JSON input"));
                }
                p = end + 2;
                continue;
            }
            return;
        }
    }

    JValue value() {
        if (p >= s.size())
            fail(QStringLiteral("unexpected end of JSON input"));
        const char c = s[p];
        if (c == '{')
            return objectValue();
        if (c == '[')
            return arrayValue();
        if (c == '"') {
            JValue v;
            v.kind = JValue::String;
            v.string = stringValue();
            return v;
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return numberValue();
        if (s.mid(p, 4) == "true") {
            p += 4;
            JValue v;
            v.kind = JValue::Bool;
            v.boolean = true;
            return v;
        }
        if (s.mid(p, 5) == "false") {
            p += 5;
            JValue v;
            v.kind = JValue::Bool;
            return v;
        }
        if (s.mid(p, 4) == "null") {
            p += 4;
            return JValue{};
        }
        fail(QStringLiteral("invalid character %1 looking for beginning of value").arg(quoted(p)));
    }

    JValue objectValue() {
        JValue v;
        v.kind = JValue::Object;
        ++p;
        skipSpace();
        while (true) {
            if (p < s.size() && s[p] == '}') {
                ++p;
                return v;
            }
            if (p >= s.size() || s[p] != '"')
                fail(QStringLiteral(
                         "invalid character %1 looking for beginning of object key string")
                         .arg(quoted(p)));
            QString key = stringValue();
            skipSpace();
            if (p >= s.size() || s[p] != ':')
                fail(QStringLiteral("invalid character %1 after object key").arg(quoted(p)));
            ++p;
            skipSpace();
            JValue member = value();
            // A repeated key keeps its first place and takes the last value.
            const auto same =
                std::find_if(v.object.begin(), v.object.end(),
                             [&key](const auto &entry) { return entry.first == key; });
            if (same != v.object.end())
                same->second = std::move(member);
            else
                v.object.append({key, std::move(member)});
            skipSpace();
            if (p < s.size() && s[p] == ',') {
                ++p;
                skipSpace();
                continue;
            }
            if (p < s.size() && s[p] == '}')
                continue;
            fail(QStringLiteral("invalid character %1 after object key:value pair").arg(quoted(p)));
        }
    }

    JValue arrayValue() {
        JValue v;
        v.kind = JValue::Array;
        ++p;
        skipSpace();
        while (true) {
            if (p < s.size() && s[p] == ']') {
                ++p;
                return v;
            }
            v.array.append(value());
            skipSpace();
            if (p < s.size() && s[p] == ',') {
                ++p;
                skipSpace();
                continue;
            }
            if (p < s.size() && s[p] == ']')
                continue;
            fail(QStringLiteral("invalid character %1 after array element").arg(quoted(p)));
        }
    }

    JValue numberValue() {
        const qsizetype start = p;
        if (s[p] == '-')
            ++p;
        auto digits = [&] {
            const qsizetype from = p;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9')
                ++p;
            return p - from;
        };
        if (p < s.size() && s[p] == '0') {
            ++p;
        } else if (digits() == 0) {
            fail(QStringLiteral("invalid character %1 in numeric literal").arg(quoted(p)));
        }
        if (p < s.size() && s[p] == '.') {
            ++p;
            if (digits() == 0)
                fail(QStringLiteral("invalid character %1 after decimal point in numeric literal")
                         .arg(quoted(p)));
        }
        if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
            ++p;
            if (p < s.size() && (s[p] == '+' || s[p] == '-'))
                ++p;
            if (digits() == 0)
                fail(QStringLiteral("invalid character %1 in exponent of numeric literal")
                         .arg(quoted(p)));
        }
        JValue v;
        v.kind = JValue::Number;
        v.numberText = QString::fromLatin1(s.mid(start, p - start));
        v.number = v.numberText.toDouble();
        return v;
    }

    QString stringValue() {
        ++p; // opening quote
        QByteArray utf8;
        while (true) {
            if (p >= s.size())
                fail(QStringLiteral("unexpected end of JSON input"));
            const char c = s[p];
            if (c == '"') {
                ++p;
                return QString::fromUtf8(utf8);
            }
            if (static_cast<unsigned char>(c) < 0x20)
                fail(QStringLiteral("invalid character %1 in string literal").arg(quoted(p)));
            if (c != '\\') {
                utf8.append(c);
                ++p;
                continue;
            }
            ++p;
            if (p >= s.size())
                fail(QStringLiteral("unexpected end of JSON input"));
            const char e = s[p++];
            switch (e) {
            case '"':
                utf8.append('"');
                break;
            case '\\':
                utf8.append('\\');
                break;
            case '/':
                utf8.append('/');
                break;
            case 'b':
                utf8.append('\b');
                break;
            case 'f':
                utf8.append('\f');
                break;
            case 'n':
                utf8.append('\n');
                break;
            case 'r':
                utf8.append('\r');
                break;
            case 't':
                utf8.append('\t');
                break;
            case 'u': {
                char32_t code = hex4();
                if (code >= 0xD800 && code < 0xDC00 && p + 1 < s.size() && s[p] == '\\' &&
                    s[p + 1] == 'u') {
                    p += 2;
                    const char32_t low = hex4();
                    if (low >= 0xDC00 && low < 0xE000)
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    else
                        code = 0xFFFD;
                }
                utf8.append(QString::fromUcs4(&code, 1).toUtf8());
                break;
            }
            default:
                --p;
                fail(QStringLiteral("invalid character %1 in string escape code").arg(quoted(p)));
            }
        }
    }

    char32_t hex4() {
        char32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            if (p >= s.size())
                fail(QStringLiteral("unexpected end of JSON input"));
            const char h = s[p];
            int d;
            if (h >= '0' && h <= '9')
                d = h - '0';
            else if (h >= 'a' && h <= 'f')
                d = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                d = h - 'A' + 10;
            else
                fail(QStringLiteral("invalid character %1 in \\u hexadecimal character escape")
                         .arg(quoted(p)));
            code = code * 16 + d;
            ++p;
        }
        return code;
    }
};

} // namespace

bool parseJson(const QByteArray &text, JValue &out, JParseError &error) {
    Parser parser(text);
    try {
        out = parser.document();
        return true;
    } catch (const ParseFailure &failure) {
        int row = 1;
        int column = 1;
        for (qsizetype i = 0; i < failure.pos && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++row;
                column = 1;
            } else {
                ++column;
            }
        }
        error = {row, column, failure.message};
        return false;
    }
}
