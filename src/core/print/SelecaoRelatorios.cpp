/*
 * Supplies what a screen needs to choose documents of one taxpayer for printing: the state filters
 * offered, and the rows of receipts, monthly and annual declarations, each newest first. Each row
 * type turns its raw fields into display text. The loaders put the registration number straight
 * into the SQL and bind only the chosen state, which FiltroSql adds.
 */
#include "print/SelecaoRelatorios.h"

#include "db/Database.h"
#include "io/ArquivoRecibo.h"
#include "rules/Competencia.h"

#include <QSqlQuery>

namespace vardo {

namespace {

QString Trimmed(const QVariant& v) {
    return v.toString().trimmed();
}

// "and <column> = ?" with its bind when a state was chosen; nothing for "Todas".
QString FiltroSql(const QString& column, const QString& situacao, QVariantList& binds) {
    // An empty state, as the "Todas" option carries, adds neither condition nor bind.
    if (situacao.isEmpty()) return {};
    binds << situacao;
    return QStringLiteral(" and %1 = ?").arg(column);
}

}  // namespace

const std::vector<OpcaoFiltro>& FiltrosDclMensal() {
    // The "Todas" entry carries an empty state, which the loaders read as no filter.
    static const std::vector<OpcaoFiltro> filtros{
        {QStringLiteral("Abertas"), Situacao::Aberta},
        {QStringLiteral("Fechadas"), Situacao::Fechada},
        {QStringLiteral("Enviadas"), Situacao::Enviada},
        {QStringLiteral("Preparadas"), Situacao::Preparada},
        {QStringLiteral("Retificadas"), Situacao::Retificada},
        {QStringLiteral("Todas"), {}}};
    return filtros;
}

const std::vector<OpcaoFiltro>& FiltrosDclAnual() {
    static const std::vector<OpcaoFiltro> filtros{{QStringLiteral("Abertas"), Situacao::Aberta},
                                                  {QStringLiteral("Fechadas"), Situacao::Fechada},
                                                  {QStringLiteral("Todas"), {}}};
    return filtros;
}

QString FinalidadeTexto(int finalidade) {
    // Any value other than 1, 2 or 3 gives empty text, including the 0 a missing finality becomes.
    switch (finalidade) {
        case 1:
            return QStringLiteral("Normal");
        case 2:
            return QStringLiteral("Baixa");
        case 3:
            return QStringLiteral("Retificadora");
        default:
            return {};
    }
}

QString LinhaRecibo::declaracaoTexto() const {
    return TipoReciboTexto(chave.tipo);
}

QString LinhaRecibo::competenciaTexto() const {
    // An annual receipt's competence is the base year.
    if (chave.tipo == TipoDeclaracao::Anual) return QString::number(chave.compet);
    return CompetPorExtenso(int(chave.compet));
}

QString LinhaRecibo::remessaTexto() const {
    return dtHrRec.isValid() ? dtHrRec.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

QString LinhaRecibo::tipoTexto() const {
    // Only annual receipts have a finality; the others show the kind of sequence instead.
    if (chave.tipo == TipoDeclaracao::Anual) return FinalidadeTexto(finalidade);
    return SequenceKindText(int(chave.seq));
}

std::vector<LinhaRecibo> LoadRecibosImpressao(Database& db, int inscMun) {
    std::vector<LinhaRecibo> out;
    // The join condition also requires the annual receipt type, bound as the single parameter, so
    // only annual receipts pick up a finality; every other receipt keeps its row with a null one.
    QSqlQuery q = db.exec(
        QStringLiteral("select r.ctrInscMun, r.rcbTipo, r.rcbCompet, r.rcbDclSeq, r.rcbNome, "
                       "r.rcbDtHrRec, a.dcaFinalidade from Recibo r left outer join DclAnual a on "
                       "r.rcbTipo = ? and a.ctrInscMun = r.ctrInscMun and a.dcaAnoBase = "
                       "r.rcbCompet and a.dcaSeq = r.rcbDclSeq where r.ctrInscMun = %1 order by "
                       "r.rcbCompet desc, r.rcbDclSeq desc, r.rcbTipo")
            .arg(inscMun),
        {QString(TipoDeclaracao::Anual)});
    while (q.next()) {
        LinhaRecibo l;
        l.chave = {q.value(0).toLongLong(), Trimmed(q.value(1)), q.value(2).toLongLong(),
                   q.value(3).toLongLong()};
        l.nome = Trimmed(q.value(4));
        l.dtHrRec = q.value(5).toDateTime();
        // A null finality becomes 0 here, which FinalidadeTexto shows as empty text.
        l.finalidade = q.value(6).toInt();
        out.push_back(l);
    }
    return out;
}

QString LinhaDclMensal::competenciaTexto() const {
    return CompetPorExtenso(chave.compet);
}

QString LinhaDclMensal::tipoTexto() const {
    return SequenceKindText(chave.seq);
}

QString LinhaDclMensal::situacaoTexto() const {
    return StateText(situacao);
}

std::vector<LinhaDclMensal> LoadDclMensaisImpressao(Database& db, int inscMun,
                                                    const QString& situacao) {
    QVariantList binds;
    // The filter, when present, is appended right after the registration condition, and binds then
    // holds its one value.
    const QString filtro = FiltroSql(QStringLiteral("d.dcmSituacao"), situacao, binds);
    QSqlQuery q = db.exec(
        QStringLiteral("select d.ctrInscMun, d.dcmCompet, d.dcmSeq, c.ctrNome, d.dcmSituacao from "
                       "DclMensal d join CadContrib c on c.ctrInscMun = d.ctrInscMun where "
                       "d.ctrInscMun = %1%2 order by d.dcmCompet desc, d.dcmSeq desc")
            .arg(inscMun)
            .arg(filtro),
        binds);
    std::vector<LinhaDclMensal> out;
    while (q.next())
        out.push_back({{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()},
                       Trimmed(q.value(3)),
                       Trimmed(q.value(4))});
    return out;
}

QString LinhaDclAnual::tipoTexto() const {
    return FinalidadeTexto(finalidade);
}

QString LinhaDclAnual::situacaoTexto() const {
    return StateText(situacao);
}

std::vector<LinhaDclAnual> LoadDclAnuaisImpressao(Database& db, int inscMun,
                                                  const QString& situacao) {
    QVariantList binds;
    const QString filtro = FiltroSql(QStringLiteral("a.dcaSituacao"), situacao, binds);
    // Like the monthly query, with the finality added and the same inner join to the taxpayer
    // register.
    QSqlQuery q = db.exec(
        QStringLiteral("select a.ctrInscMun, a.dcaAnoBase, a.dcaSeq, c.ctrNome, a.dcaFinalidade, "
                       "a.dcaSituacao from DclAnual a join CadContrib c on c.ctrInscMun = "
                       "a.ctrInscMun where a.ctrInscMun = %1%2 order by a.dcaAnoBase desc, "
                       "a.dcaSeq desc")
            .arg(inscMun)
            .arg(filtro),
        binds);
    std::vector<LinhaDclAnual> out;
    while (q.next())
        out.push_back({{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()},
                       Trimmed(q.value(3)),
                       q.value(4).toInt(),
                       Trimmed(q.value(5))});
    return out;
}

}  // namespace vardo
