#include "rules/FieldHandlers.h"

#include "rules/Competencia.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace vardo {

namespace {

bool AllDigits(const QString& text) {
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// "1.234" or "12.345.678": a first group of one to three digits not starting
// with 0, then groups of exactly three.
bool ThousandsGrouped(const QString& text) {
    const QStringList groups = text.split(QLatin1Char('.'));
    if (groups.size() < 2) return false;
    const QString& first = groups.front();
    if (first.isEmpty() || first.size() > 3 || first.front() == QLatin1Char('0') ||
        !AllDigits(first))
        return false;
    for (qsizetype i = 1; i < groups.size(); ++i)
        if (groups[i].size() != 3 || !AllDigits(groups[i])) return false;
    return true;
}

[[noreturn]] void NotANumber(const QString& text) {
    Rejeitar(QLatin1Char('\'') + text + QStringLiteral("' não é um valor válido"));
}

double ReadNumber(const QString& text) {
    const std::optional<double> value = LerNumero(text);
    if (!value) NotANumber(text);
    return *value;
}

// Cuts to the given scale after a nudge of 1e-7 away from zero, so that a value
// whose binary form lies just below what was typed (0.0049 is 0.00489999...)
// keeps its last digit. Away from zero rather than always upwards: a negative
// value nudged upwards would lose a unit in its last place.
double CutWithNudge(double x, double scale) {
    if (!std::isfinite(x)) return 0;
    const double nudged = x > 0 ? x + 0.0000001 : x - 0.0000001;
    const double result = std::trunc(nudged * scale) / scale;
    return std::isfinite(result) ? result + 0.0 : 0;
}

QVariant FourDecimals(const QString& text) {
    if (text.trimmed().isEmpty()) return QVariant();
    return CutWithNudge(ReadNumber(text), 10000);
}

}  // namespace

std::optional<double> LerNumero(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool negative = false;
    if (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+')) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    QString integer;
    QString fraction;
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        if (t.indexOf(QLatin1Char(','), comma + 1) >= 0) return std::nullopt;
        integer = t.left(comma);
        fraction = t.mid(comma + 1);
        if (integer.contains(QLatin1Char('.'))) {
            if (!ThousandsGrouped(integer)) return std::nullopt;
            integer.remove(QLatin1Char('.'));
        }
    } else if (!t.contains(QLatin1Char('.'))) {
        integer = t;
    } else if (ThousandsGrouped(t)) {
        integer = t;
        integer.remove(QLatin1Char('.'));
    } else if (t.count(QLatin1Char('.')) == 1) {
        const qsizetype dot = t.indexOf(QLatin1Char('.'));
        integer = t.left(dot);
        fraction = t.mid(dot + 1);
    } else {
        return std::nullopt;
    }
    if (integer.isEmpty() && fraction.isEmpty()) return std::nullopt;
    if (!AllDigits(integer) || !AllDigits(fraction)) return std::nullopt;

    // QString::toDouble always reads the C locale, so the machine's regional
    // settings cannot change what was typed.
    const QString normalized = (negative ? QStringLiteral("-") : QString()) +
                               (integer.isEmpty() ? QStringLiteral("0") : integer) +
                               QLatin1Char('.') +
                               (fraction.isEmpty() ? QStringLiteral("0") : fraction);
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

bool Blank(const QVariant& value) {
    return value.isNull() || value.toString().trimmed().isEmpty();
}

QString CNPJCPFGetText(const QVariant& value, bool editing) {
    return FormataCNPJCPF(value, editing);
}

QString InscMunGetText(const QVariant& value, bool editing) {
    if (value.isNull() || value.toString().trimmed().isEmpty()) return QString();
    return FormatFloat(editing ? QStringLiteral("00000000") : QStringLiteral("000000'-'0'-'0"),
                       value.toInt());
}

QString CEPGetText(const QVariant& value) {
    if (value.isNull()) return QString();
    const QString cep = value.toString().trimmed();
    if (cep.isEmpty()) return QString();
    return cep.left(5) + QLatin1Char('-') + cep.mid(5, 3);
}

QVariant CEPSetText(const QString& text) {
    const QString t = text.trimmed();
    // What the edit's mask leaves when nothing was typed.
    if (t.isEmpty() || t == QLatin1String("-")) return QVariant();
    static const QRegularExpression cep(QStringLiteral("^[0-9]{5}-?[0-9]{3}$"));
    if (!cep.match(t).hasMatch())
        Rejeitar(QStringLiteral("CEP inválido: informe os 8 dígitos do CEP (99999-999)."));
    return SoNumeros(t);
}

QString CompetGetText(const QVariant& value) {
    if (value.isNull()) return QString();
    bool ok = false;
    const int compet = value.toInt(&ok);
    return ok ? CompetPorExtenso(compet) : QString();
}

const char* const kDataInvalida = "Data inválida\nInforme a data no formato dd/mm/aaaa.";

QVariant DataSetText(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char('_'));
    t.remove(QLatin1Char(' '));
    // What is left of an untouched mask is its separators.
    if (t.count(QLatin1Char('/')) == t.size()) return QVariant();
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(t);
    if (m.hasMatch()) {
        const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        if (date.isValid()) return date;
    }
    Rejeitar(QString::fromUtf8(kDataInvalida));
}

QVariant SetTextGlobal(const QString& text) {
    if (text.trimmed().isEmpty()) return QVariant();
    return ArredValor(ReadNumber(text));
}

QVariant UFMCUBSetText(const QString& text) {
    return FourDecimals(text);
}

QVariant fqualFracIdealSetText(const QString& text) {
    return FourDecimals(text);
}

QVariant InteiroSetText(const QString& text) {
    if (text.trimmed().isEmpty()) return QVariant();
    return CutWithNudge(ReadNumber(text), 1);
}

QVariant Set_Inscricao(const QString& text) {
    if (text.trimmed().isEmpty()) return QVariant();
    const std::optional<int> value = LerInscMun(text);
    // A pasted page of text is not repeated back whole in the message.
    if (!value) NotANumber(text.size() > 40 ? text.left(40) + QStringLiteral("...") : text);
    return *value;
}

QVariant SetTextUnica(const QString& text) {
    // The series travels into text files and SQL built elsewhere; quotes
    // would break both.
    if (text.contains(QLatin1Char('\'')) || text.contains(QLatin1Char('"')))
        Rejeitar(QStringLiteral("Não utilize Aspas no campo série."));
    if (text.trimmed().toUpper() == QStringLiteral("ÚNICA")) return QStringLiteral("UNICA");
    if (text.isEmpty()) return QVariant();
    return text;
}

QVariant fqtpsInscMunSetText(const QString& text) {
    // The register's registration is optional: a blank entry clears it.
    if (text.trimmed().isEmpty()) return QVariant();
    const std::optional<int> value = LerInscMun(text);
    if (!value)
        Rejeitar(QStringLiteral(
            "Inscrição Municipal não é válida ou é de outro município. Se não for inscrição de "
            "Quelmar, digite apenas o CNPJ/CPF"));
    return *value;
}

QString Inserezero(const QString& text) {
    if (text.isEmpty() || text.contains(QLatin1Char(','))) return text;
    return text + QStringLiteral(",0");
}

}  // namespace vardo
