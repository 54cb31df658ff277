#include "rules/Validacoes.h"

#include "rules/ListaDeErros.h"

#include <cmath>

namespace vardo {

namespace {

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Removes the first "0" of the text, count times. Used on numbers whose
// surplus leading digits are known to be zeros, so the first "0" found is
// always the leading digit.
QString RemoveLeadingZeros(QString text, int count) {
    for (int i = 0; i < count; ++i) {
        const qsizetype at = text.indexOf(QLatin1Char('0'));
        if (at < 0) break;
        text.remove(at, 1);
    }
    return text;
}

bool AllZero(const std::vector<int>& d, int from, int to) {
    for (int i = from; i < to; ++i)
        if (d[i] != 0) return false;
    return true;
}

bool CheckInscMun(const QString& text, bool emptyAllowed, bool wide) {
    const Digitos x = ExtraiDigitos(text, 9);
    const int n = x.count;
    if (n == 0) return emptyAllowed;
    if (n >= 10) {
        // An integer field edited as "00000000" may come back with surplus
        // leading zeros; anything else in front makes it a different number.
        // The digits are read from the text itself because only nine of them
        // were kept.
        const QString digits = SoNumeros(text);
        for (int i = 0; i < n - 8; ++i)
            if (digits[i] != QLatin1Char('0')) return false;
        return CheckInscMun(RemoveLeadingZeros(text, n - 8), emptyAllowed, wide);
    }
    const std::vector<int>& d = x.d;
    // Base 000000 is no registration. With eight or nine digits the base is
    // the first six; a shorter text is an integer that lost its leading
    // zeros, and its base is whatever stands before the type digit. This is
    // what keeps "27" (000000-2-7, whose check digit is right) out, and "35"
    // out of the wider check for the same reason.
    const int baseDigits = n >= 8 ? 6 : n - 2;
    if (AllZero(d, 0, baseDigits)) return false;
    const int type = d[n - 2];
    if (type != 2 && !(wide && type == 3)) return false;
    int sum = 0;
    int weight = 2;
    for (int i = n - 2; i >= 0; --i) {
        sum += d[i] * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int r = sum % 11;
    const int expected = r < 2 ? 0 : 11 - r;
    return d[n - 1] == expected;
}

bool CheckCNPJCPF(const QString& text, bool emptyAllowed) {
    const Digitos x = ExtraiDigitos(text, 15);
    const int n = x.count;
    if (n == 0) return emptyAllowed;
    if (n >= 16) return false;
    const std::vector<int>& d = x.d;

    // One walk gives the weighted sum of the first check digit and the plain
    // digit sum; the second check digit's weights are the first ones plus one,
    // so it is S + P plus the first check digit at weight 2. CNPJ weights wrap
    // from 9 to 2; CPF weights run 2 to 10 without wrapping.
    const bool cnpj = n > 11;
    int s = 0;
    int p = 0;
    int weight = 2;
    for (int i = n - 3; i >= 0; --i) {
        s += d[i] * weight;
        p += d[i];
        ++weight;
        if (cnpj && weight > 9) weight = 2;
    }
    bool passed = false;
    if (s != 0) {
        int r = s % 11;
        const int first = r < 2 ? 0 : 11 - r;
        if (first == d[n - 2]) {
            // The digit that carried weight 9 wraps to 2 for the second check
            // digit, where S + P would give it 10.
            if (cnpj) s -= 8 * d[n - 10];
            r = (s + p + 2 * first) % 11;
            const int second = r < 2 ? 0 : 11 - r;
            passed = second == d[n - 1];
        }
    }
    if (passed) {
        // Looked at on the digits, not the raw text: "111.111.111-11" or a
        // CPF followed by the mask's blanks is the same repeated number.
        if (n == 11 && TodosIguais(SoNumeros(text))) return false;
        return true;
    }
    // A CPF typed into the 14 positions of the field arrives with leading
    // zeros; it is still a CPF.
    if (cnpj && AllZero(d, 0, n - 11))
        return CheckCNPJCPF(RemoveLeadingZeros(text, n - 11), emptyAllowed);
    return false;
}

bool AllowedInEMail(QChar c) {
    // The addresses end up in files written in the Windows code page, so only
    // Latin-1 letters are taken; checking the upper-cased letter alone would
    // let through characters such as the dotless i, whose capital is "I".
    if (c.unicode() > 0xFF) return false;
    const QChar u = c.toUpper();
    if (IsDigit(u)) return true;
    if (u >= QLatin1Char('A') && u <= QLatin1Char('Z')) return true;
    static const QString allowed = QStringLiteral("-._@ÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜ");
    return allowed.contains(u);
}

bool EMailValido(const QString& t) {
    const QChar at = QLatin1Char('@');
    const QChar dot = QLatin1Char('.');
    if (t.size() <= 2) return false;
    if (!t.contains(at)) return false;
    if (t.front() == dot || t.back() == dot) return false;
    if (t.front() == at || t.back() == at) return false;
    if (t.contains(QStringLiteral(".@")) || t.contains(QStringLiteral("@."))) return false;
    if (t.contains(QStringLiteral(".."))) return false;
    if (t.count(at) > 1) return false;
    for (QChar c : t)
        if (!AllowedInEMail(c)) return false;
    return true;
}

double Truncate(double x, double scale) {
    if (!std::isfinite(x)) return 0;
    const double nudged = x > 0 ? x + 0.00000001 : x - 0.00000001;
    const double result = std::trunc(nudged * scale) / scale;
    if (!std::isfinite(result)) return 0;
    // Adding zero turns the -0 that small negative amounts (and 0 itself,
    // which takes the negative branch) truncate to into a plain 0.
    return result + 0.0;
}

}  // namespace

QString SoNumeros(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (IsDigit(c)) result += c;
    return result;
}

Digitos ExtraiDigitos(const QString& text, int maxDigits) {
    Digitos x;
    for (QChar c : text) {
        if (!IsDigit(c)) continue;
        ++x.count;
        if (x.count <= maxDigits) x.d.push_back(c.unicode() - '0');
    }
    if (x.count == 1 || x.count == 2) {
        x.d.insert(x.d.begin(), 3 - x.d.size(), 0);
        x.count = 3;
    }
    return x;
}

std::optional<int> LerInscMun(const QString& text) {
    const QString t = text.trimmed();
    QString digits;
    if (t.size() == 8) {
        digits = t;
    } else if (t.size() == 10 && t[6] == QLatin1Char('-') && t[8] == QLatin1Char('-')) {
        digits = t.left(6) + t[7] + t[9];
    } else {
        return std::nullopt;
    }
    for (QChar c : digits)
        if (!IsDigit(c)) return std::nullopt;
    return digits.toInt();
}

bool ValidaInscMun(const QString& text, bool emptyAllowed) {
    return CheckInscMun(text, emptyAllowed, false);
}

bool ValidaInscMunAmpla(const QString& text, bool emptyAllowed) {
    return CheckInscMun(text, emptyAllowed, true);
}

bool ValidaCNPJCPF(const QString& text, bool emptyAllowed) {
    return CheckCNPJCPF(text, emptyAllowed);
}

bool TodosIguais(const QString& text) {
    if (text.size() < 2) return false;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text[i] != text[0]) return false;
    return true;
}

QString FormataCNPJCPF(const QVariant& value, bool editing) {
    if (value.isNull()) return QString();
    const QString stored = value.toString();
    if (stored.isEmpty()) return QString();
    if (editing) return stored;
    QString digits = SoNumeros(stored);
    if (digits.isEmpty()) digits = QStringLiteral("0");
    if (digits.size() < 12) return digits.left(9) + QLatin1Char('/') + digits.mid(9, 2);
    return digits.left(8) + QLatin1Char('/') + digits.mid(8, 4) + QLatin1Char('-') +
           digits.mid(12, 2);
}

QString ValidaTelefone(const QString& fieldText, const QString& suffix, ListaDeErros& erros) {
    // The mask's literals alone mean nothing was typed.
    QString typed = fieldText;
    for (QChar literal : {QLatin1Char('('), QLatin1Char(')'), QLatin1Char('-')}) {
        const qsizetype at = typed.indexOf(literal);
        if (at >= 0) typed.remove(at, 1);
    }
    if (typed.trimmed().isEmpty()) {
        erros.add(NaoInformado(suffix.isEmpty()
                                   ? QStringLiteral("Telefone do endereço")
                                   : QStringLiteral("Telefone do endereço do Responsável")));
        return fieldText;
    }

    QString number = fieldText;
    number.remove(QLatin1Char(' '));
    const qsizetype open = number.indexOf(QLatin1Char('('));
    const qsizetype close = number.indexOf(QLatin1Char(')'));
    // Without a closing parenthesis there is no area code, and the whole text
    // counts as the number.
    QString areaCode;
    if (close >= 0) {
        const qsizetype from = open + 1;
        if (close > from) areaCode = number.mid(from, close - from);
    }
    bool isNumber = false;
    int ddd = areaCode.toInt(&isNumber);
    if (!isNumber) ddd = 0;
    const QString rest = number.mid(close + 1);

    bool valid = true;
    if (ddd <= 10) {
        erros.add(QStringLiteral("DDD do telefone deve ser maior que 10") + suffix);
        valid = false;
    }
    if (rest.size() <= 6) {
        erros.add(QStringLiteral("Número do telefone deve ter no mínimo 6 dígitos além do DDD") +
                  suffix);
        valid = false;
    }
    return valid ? number : fieldText;
}

QString ValidaEMail(const QString& fieldText, const QString& suffix, ListaDeErros& erros) {
    const QString address = fieldText.trimmed();
    if (address.isEmpty())
        erros.add(NaoInformado(
            suffix.isEmpty() ? QStringLiteral("Endereço de correio eletrônico")
                             : QStringLiteral("Endereço de correio eletrônico do Responsável")));
    else if (!EMailValido(address))
        erros.add(QStringLiteral("Endereço de e-mail inválido") + suffix);
    return address;
}

double ArredValor(double x) {
    return Truncate(x, 100);
}

double ArredValor4(double x) {
    return Truncate(x, 10000);
}

void RecusaInscricaoVedada(int inscMun) {
    if (inscMun == 13744321)
        Rejeitar(QStringLiteral(
            "Não é mais permitido o uso desta inscrição. Caso o substituto tributário não seja "
            "inscrito no Município de Quelmar, informar CNPJ."));
}

}  // namespace vardo
