/*
 * Builds the collection code, the 44-digit bar code and its typed line for a payment voucher, and
 * checks whether amount, competence and sequence fit them. IdentificacaoGuia supplies the part
 * shared by the collection code and the bar code; DigitoMod11 closes the collection code, and
 * DigitoMod10 closes the bar code and each typed-line group. The builders do not check their
 * input, so callers ask LimitesCodigoBarras first.
 */
#include "print/CodigoBarras.h"

#include "rules/Competencia.h"
#include "rules/FormatFloat.h"

#include <limits>

namespace vardo {

namespace {

// The amount field of the bar code went through a 32-bit signed integer.
constexpr qint64 kMaxCents = std::numeric_limits<qint32>::max();
constexpr int kPrimeiraCompet = 200301;
// IndiceMes(208603) = 2086*12 + 3 - 24036 = 999, the largest index three digits hold.
constexpr int kUltimaCompet = 208603;  // month index 999

}  // namespace

QChar DigitoMod10(const QString& digits) {
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i) {
        int d = digits[i].digitValue();
        // i counts from 0, so an even i is an odd position counted from 1. Example "123": 2 + 2 +
        // 6 = 10, remainder 0, digit '0'.
        if (i % 2 == 0) {  // odd position counted from 1
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
    }
    const int r = sum % 10;
    return QChar(u'0' + (r == 0 ? 0 : 10 - r));
}

int DigitoMod11(const QString& digits) {
    int sum = 0;
    int weight = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += digits[i].digitValue() * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int r = sum % 11;
    // Example "12": 2*2 + 1*3 = 7, remainder 7, digit 4.
    return r >= 2 ? 11 - r : 0;
}

int IndiceMes(int compet) {
    // Example: 200301 gives 2003*12 + 1 - 24036 = 1.
    return compet / 100 * 12 + compet % 100 - 24036;
}

QString IdentificacaoGuia(int inscMun, int compet, int seq) {
    // inscMun / 10 drops its last digit.
    return QStringLiteral("3%1%2%3")
        .arg(IndiceMes(compet), 3, 10, QLatin1Char('0'))
        .arg(seq, 2, 10, QLatin1Char('0'))
        .arg(inscMun / 10, 7, 10, QLatin1Char('0'));
}

QString CodArrecadacao(int inscMun, int compet, int seq) {
    QString code = IdentificacaoGuia(inscMun, compet, seq);
    code += QString::number(DigitoMod11(code));
    code += QString::number(DigitoMod11(code));
    return code;
}

QString CodigoBarras(qint64 cents, const QDate& pagarAte, int inscMun, int compet, int seq) {
    // Parts of 3, 11, 4, 8, 4 and 13 characters make 43 digits; their check digit goes in at index
    // 3, giving 44.
    QString code = QStringLiteral("816%1").arg(cents, 11, 10, QLatin1Char('0')) +
                   QStringLiteral("3433") + pagarAte.toString(QStringLiteral("yyyyMMdd")) +
                   QStringLiteral("0430") + IdentificacaoGuia(inscMun, compet, seq);
    code.insert(3, DigitoMod10(code));
    return code;
}

QStringList LinhaDigitavel(const QString& codBarras) {
    QStringList groups;
    for (int i = 0; i < 4; ++i) {
        // Each of the four 11-digit slices gets its own DigitoMod10, giving 12 digits per group.
        const QString part = codBarras.mid(i * 11, 11);
        groups << part + DigitoMod10(part);
    }
    return groups;
}

QString LimitesCodigoBarras(qint64 cents, int compet, int seq) {
    // The checks run in this order and only the first failure is reported; kMaxCents is 2147483647
    // cents, R$ 21,474,836.47.
    if (cents > kMaxCents)
        return QStringLiteral(
                   "O valor a pagar de R$ %1 excede o maior valor que o código de barras da guia "
                   "comporta (R$ %2). Procure a Secretaria de Fazenda para obter a guia.")
            .arg(FormatFloat(QStringLiteral("###,###,###,###,##0.00"), cents / 100.0),
                 FormatFloat(QStringLiteral("###,###,###,###,##0.00"), kMaxCents / 100.0));
    if (compet < kPrimeiraCompet || compet > kUltimaCompet)
        return QStringLiteral(
                   "Não é possível emitir guia de pagamento para a competência %1: o código de "
                   "arrecadação comporta apenas as competências de %2 a %3.")
            .arg(QStringLiteral("%1/%2")
                     .arg(compet % 100, 2, 10, QLatin1Char('0'))
                     .arg(compet / 100),
                 CompetPorExtenso(kPrimeiraCompet), CompetPorExtenso(kUltimaCompet));
    if (seq < 0 || seq > 99)
        return QStringLiteral(
                   "Não é possível emitir guia de pagamento para a declaração de sequência %1: o "
                   "código de arrecadação comporta apenas as sequências de 0 a 99.")
            .arg(seq);
    return {};
}

}  // namespace vardo
