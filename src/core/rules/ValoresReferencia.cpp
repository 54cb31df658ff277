/*
 * Checks reference values before they are stored. Each Confere function answers with a message
 * saying what is wrong, or an empty string when the value is acceptable. ForaDoIntervalo is the
 * shared inclusive range test behind years, months, rates and the smallint parameter. Numerico and
 * EmBranco decide what counts as a number and what counts as blank. Config fields are looked up in
 * kCamposConfig by case-insensitive name, and their Tipo picks the test; text widths come from the
 * Config table definition.
 */
#include "rules/ValoresReferencia.h"

#include "db/TableDef.h"
#include "model/Bookkeeping.h"
#include "rules/FormatFloat.h"

#include <QDateTime>

#include <cmath>
#include <optional>

namespace vardo {

namespace {

constexpr int kAnoMin = 2000;
constexpr int kAnoMax = 2100;

// Years and codes read better without a thousands dot.
QString Numero(double v) {
    // Up to four decimals and no grouping: 2023 stays "2023" and 12.5 gives "12.5".
    return FormatFloat(QStringLiteral("0.####"), v);
}

// The number a field holds: a number field's own, or a text that reads as one.
std::optional<double> Numerico(const QVariant& v) {
    // Strings are trimmed first, so " 5 " reads as 5. A value that is not finite counts as no
    // number.
    bool ok = false;
    const double d =
        v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Invalid, null or whitespace-only text is blank; a numeric 0 is not.
bool EmBranco(const QVariant& v) {
    return !v.isValid() || v.isNull() ||
           (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// "o ano 1999 está fora do intervalo de 2000 a 2100" for the subject "o ano
// %1"; empty inside the range.
QString ForaDoIntervalo(const QString& sujeito, double v, double min, double max) {
    // Both bounds are allowed. ConfereMes(13) gives "o mês 13 está fora do intervalo de 1 a 12".
    if (v >= min && v <= max) return {};
    return sujeito.arg(Numero(v)) +
           QStringLiteral(" está fora do intervalo de %1 a %2").arg(Numero(min), Numero(max));
}

enum class Tipo { Data, Texto, Taxa, NaoNegativo, Inteiro };

struct CampoConfig {
    const char* nome;
    Tipo tipo;
};

// This table alone decides which fields are accepted and how each is checked; its order is the
// order of CamposConfigAtualizaveis.
const CampoConfig kCamposConfig[] = {
    {"cfgDtAtuSELIC", Tipo::Data},        {"cfgAtuHost", Tipo::Texto},
    {"cfgAtuUser", Tipo::Texto},          {"cfgAtuSenha", Tipo::Texto},
    {"cfgUFMPorProf", Tipo::NaoNegativo}, {"cfgUFMPorVeic", Tipo::NaoNegativo},
    {"cfgAliqCCiv", Tipo::Taxa},          {"cfgMaxDclPend", Tipo::Inteiro},
    {"cfgLimIsenME", Tipo::NaoNegativo},  {"cfgAliqMaxPerm", Tipo::Taxa},
    {"cfgAliqRespSol", Tipo::Taxa},       {"cfgAliqAgPubli", Tipo::Taxa},
    {"cfgAliqAgTur", Tipo::Taxa},         {"cfgAliqRegEst", Tipo::Taxa}};

// The characters the Config column takes.
int Largura(const QString& campo) {
    // Gives 0 when the table or column is not found, which turns the width check off.
    if (const TableDef* config = FindTable(QStringLiteral("Config")))
        for (const ColumnDef& c : config->columns)
            if (campo.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return c.size;
    return 0;
}

}  // namespace

QString ConfereAno(int ano) {
    return ForaDoIntervalo(QStringLiteral("o ano %1"), ano, kAnoMin, kAnoMax);
}

QString ConfereMes(int mes) {
    return ForaDoIntervalo(QStringLiteral("o mês %1"), mes, 1, 12);
}

QString ConfereTaxa(const QString& sujeito, double taxa) {
    return ForaDoIntervalo(sujeito, taxa, 0, 100);
}

QString ConfereValorUfm(double valor) {
    if (valor > 0) return {};
    return QStringLiteral("o valor da UFM %1 não é maior que zero").arg(Numero(valor));
}

QString ConfereAliquota(const QVariant& escrit, const QVariant& compet, const QVariant& valor) {
    if (EmBranco(escrit) || EmBranco(compet) || EmBranco(valor))
        return QStringLiteral(
            "o tipo de escrituração, a competência e a alíquota devem estar "
            "preenchidos");
    const int tipo = escrit.toInt();
    if (TypeByCode(tipo) == 0)
        return QStringLiteral("o tipo de escrituração %1 não existe").arg(escrit.toString());
    // The competence is read as yyyymm, and 0 skips the date checks. For 202313 the year 2023
    // passes and month 13 fails, giving "a competência 202313 não é válida: o mês 13 …".
    const int c = compet.toInt();
    if (c != 0) {
        QString wrong = ConfereAno(c / 100);
        if (wrong.isEmpty()) wrong = ConfereMes(c % 100);
        if (!wrong.isEmpty())
            return QStringLiteral("a competência %1 não é válida: %2").arg(c).arg(wrong);
    }
    const auto v = Numerico(valor);
    if (!v) return QStringLiteral("a alíquota \"%1\" não é um número").arg(valor.toString());
    return ConfereTaxa(QStringLiteral("a alíquota %1"), *v);
}

const QStringList& CamposConfigAtualizaveis() {
    // Built on the first call and reused after that.
    static const QStringList campos = [] {
        QStringList c;
        for (const CampoConfig& campo : kCamposConfig) c << QLatin1String(campo.nome);
        return c;
    }();
    return campos;
}

QString ConfereCampoConfig(const QString& campo, const QVariant& valor, QVariant* gravar) {
    const CampoConfig* def = nullptr;
    // No two names in the table match each other without regard to case, so at most one entry
    // matches.
    for (const CampoConfig& c : kCamposConfig)
        if (campo.compare(QLatin1String(c.nome), Qt::CaseInsensitive) == 0) def = &c;
    // Messages use the table's spelling once the field is found.
    const QString nome = def ? QLatin1String(def->nome) : campo;
    if (!def) return QStringLiteral("o campo %1 não é atualizado").arg(nome);
    // Missing is never a zero: a blank leaves nothing to store.
    if (EmBranco(valor)) return QStringLiteral("o campo %1 está em branco").arg(nome);
    *gravar = valor;
    switch (def->tipo) {
        case Tipo::Data: {
            // A QDate is used as is; any other value goes through toDateTime, and one that does
            // not convert gives an invalid date and the "não é uma data" message.
            const QDate d =
                valor.typeId() == QMetaType::QDate ? valor.toDate() : valor.toDateTime().date();
            if (!d.isValid())
                return QStringLiteral("o campo %1 (\"%2\") não é uma data")
                    .arg(nome, valor.toString());
            if (const QString wrong = ConfereAno(d.year()); !wrong.isEmpty())
                return QStringLiteral("o campo %1 (%2): %3").arg(nome, FormatDate(d), wrong);
            return {};
        }
        case Tipo::Texto: {
            const int largura = Largura(nome);
            const qsizetype tem = valor.toString().size();
            // Length is counted in QString characters.
            if (largura > 0 && tem > largura)
                return QStringLiteral(
                           "o campo %1 tem %2 caracteres, mais do que os %3 que cabem "
                           "nele")
                    .arg(nome)
                    .arg(tem)
                    .arg(largura);
            return {};
        }
        case Tipo::Taxa:
        case Tipo::NaoNegativo:
        case Tipo::Inteiro:
            break;
    }
    const auto v = Numerico(valor);
    if (!v)
        return QStringLiteral("o campo %1 (\"%2\") não é um número").arg(nome, valor.toString());
    // "%1" is left in the text for ConfereTaxa or ForaDoIntervalo to fill with the value.
    const QString oCampo = QStringLiteral("o campo ") + nome + QStringLiteral(" (%1)");
    switch (def->tipo) {
        case Tipo::Taxa:
            return ConfereTaxa(oCampo, *v);
        case Tipo::NaoNegativo:
            // Zero is accepted.
            if (*v < 0) return oCampo.arg(Numero(*v)) + QStringLiteral(" é negativo");
            return {};
        // For example, 3.6 is stored as 4, 32767.4 passes and is stored as 32767, and 40000 is
        // refused.
        case Tipo::Inteiro: {
            // Held in a smallint column; a fraction is rounded, as always.
            if (const QString wrong = ForaDoIntervalo(oCampo, *v, 0, 32767); !wrong.isEmpty())
                return wrong;
            *gravar = QVariant(qRound(*v));
            return {};
        }
        case Tipo::Data:
        case Tipo::Texto:
            break;
    }
    return {};
}

}  // namespace vardo
