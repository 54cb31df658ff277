/*
 * Builds the printable receipts for a list of chosen keys. One query reads every chosen Recibo
 * row, and an annual row also gets its declaration's purpose through an outer join on DclAnual.
 * Each row becomes a DadosRecibo, with money, type, competence and purpose turned into the
 * receipt's texts. The rows are then put back in the order of the keys passed in.
 */
#include "print/DadosRecibo.h"

#include "db/Database.h"
#include "model/Declaration.h"
#include "print/SelecaoRelatorios.h"
#include "rules/Competencia.h"
#include "rules/FormatFloat.h"

#include <QSqlQuery>

namespace vardo {

namespace {

// A null or non-numeric value reads as 0, so a missing amount prints as a zero amount, not as an
// empty text.
QString Reais(const QVariant& v) {
    return QStringLiteral("R$ ") +
           FormatFloat(QStringLiteral("###,###,###,###,##0.00"), v.toDouble());
}

// Any type other than monthly or annual, including an unknown letter, prints as an estimate
// request.
QString TipoRecibo(const QString& tipo) {
    if (tipo == TipoDeclaracao::Mensal) return QStringLiteral("DECLARAÇÃO MENSAL");
    if (tipo == TipoDeclaracao::Anual) return QStringLiteral("DECLARAÇÃO ANUAL");
    return QStringLiteral("PEDIDO DE ESTIMATIVA");
}

// The purpose or the sequence's kind, in the receipt's capitals.
QString Complementar(const QString& tipo, int seq, int finalidade) {
    if (tipo == TipoDeclaracao::Anual) {
        const QString texto = FinalidadeTexto(finalidade);
        // An annual receipt with no matching DclAnual row gets a null purpose, which reads as 0;
        // an empty purpose text leaves the line empty.
        return texto.isEmpty() ? QString() : QStringLiteral("FINALIDADE: ") + texto.toUpper();
    }
    return seq == 0 ? QString() : SequenceKindText(seq).toUpper();
}

}  // namespace

std::vector<DadosRecibo> LoadDadosRecibos(Database& db, const std::vector<ChaveRecibo>& chaves) {
    // An empty key list returns before building a statement whose where clause would be empty.
    if (chaves.empty()) return {};
    // One statement for the whole choice: the keys' integers in the text,
    // their type letters bound.
    QStringList condicoes;
    // The join's placeholder comes before the where clause's in the statement text, so the annual
    // type letter must be the first bind and each key's letter follows in key order.
    QVariantList binds{QString(TipoDeclaracao::Anual)};
    for (const ChaveRecibo& k : chaves) {
        condicoes << QStringLiteral(
                         "(r.ctrInscMun = %1 and r.rcbTipo = ? and r.rcbCompet = %2 and "
                         "r.rcbDclSeq = %3)")
                         .arg(k.inscMun)
                         .arg(k.compet)
                         .arg(k.seq);
        binds << k.tipo;
    }
    QSqlQuery q =
        db.exec(QStringLiteral(
                    "select r.ctrInscMun, r.rcbTipo, r.rcbCompet, r.rcbDclSeq, r.rcbValRecBruta, "
                    "r.rcbValImp, r.rcbAut, r.rcbNome, r.rcbEndRua, r.rcbEndComplem, "
                    "r.rcbDtVenc, r.rcbDtHrRec, a.dcaFinalidade from Recibo r left outer join "
                    "DclAnual a on r.rcbTipo = ? and a.ctrInscMun = r.ctrInscMun and "
                    "a.dcaAnoBase = r.rcbCompet and a.dcaSeq = r.rcbDclSeq where ") +
                    condicoes.join(QStringLiteral(" or ")),
                binds);
    std::vector<std::pair<ChaveRecibo, DadosRecibo>> lidos;
    while (q.next()) {
        // Trimmed so that a padded type column still matches the TipoDeclaracao values and the
        // caller's keys.
        const QString tipo = q.value(1).toString().trimmed();
        DadosRecibo d;
        d.ctrInscMun = q.value(0).toInt();
        d.rcbCompet = q.value(2).toInt();
        d.rcbDclSeq = q.value(3).toInt();
        d.ValRecBruta = Reais(q.value(4));
        d.ValImposto = Reais(q.value(5));
        d.rcbAut = q.value(6).toString().trimmed();
        d.rcbNome = q.value(7).toString().trimmed();
        d.rcbEndRua = q.value(8).toString().trimmed();
        d.rcbEndComplem = q.value(9).toString().trimmed();
        d.rcbDtVenc = q.value(10).toDate();
        d.rcbDtHrRec = q.value(11).toDateTime();
        d.TipoRecibo = TipoRecibo(tipo);
        d.Competencia = tipo == TipoDeclaracao::Anual ? QString::number(d.rcbCompet)
                                                      : CompetPorExtenso(d.rcbCompet);
        d.Complementar = Complementar(tipo, d.rcbDclSeq, q.value(12).toInt());
        // The key is rebuilt from the row so the result can be matched against the caller's keys
        // below.
        lidos.push_back({{d.ctrInscMun, tipo, d.rcbCompet, d.rcbDclSeq}, d});
    }
    std::vector<DadosRecibo> out;
    // Output follows the order of the keys, not the order of the database. A key given twice
    // yields its receipt twice, and a key with no row yields nothing.
    for (const ChaveRecibo& k : chaves)
        for (const auto& [chave, dados] : lidos)
            if (chave == k) out.push_back(dados);
    return out;
}

}  // namespace vardo
