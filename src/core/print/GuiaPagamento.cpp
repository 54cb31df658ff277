/*
 * Turns a declaration's stored voucher row into the printed payment voucher for a given day.
 * GuiaQuery picks the voucher rows that have a receipt, joined to the declarant; GuiaDisponivel
 * only tests that such a row exists. LoadVoucher reads the first row in escTipoEsc, escNumSubDecl
 * order. It checks the bar code limits, asks CalculaValorDevido for the amount and dates due on
 * that day, and checks the limits again with that amount. It then fills the texts, codes and typed
 * line. Each refusal returns a status and message with an empty voucher.
 */
#include "print/GuiaPagamento.h"

#include "db/Database.h"
#include "print/CodigoBarras.h"
#include "print/ValorDevido.h"
#include "rules/Competencia.h"
#include "rules/FormatFloat.h"
#include "rules/Validacoes.h"

#include <QSqlRecord>

#include <cmath>

namespace vardo {

const char* const kGuiaNaoDisponivel = "Guia de Pagamento não disponível.";
const char* const kPerguntaSelicDesatualizada =
    "Uma ou mais das guias selecionadas está(ão) atrasada(s), sendo necessário incluir multa e "
    "juros, mas sua tabela SELIC está desatualizada e é necessário atualizá-la antes de imprimir "
    "estas guias de pagamento. Entretanto, se algumas guias estiverem em dia, é possível "
    "imprimi-las, protelando a impressão das guias em atraso para depois da atualização da "
    "tabela SELIC. Deseja imprimir as guias que estão em dia ?";

namespace {

// Pattern of the amount in the "ATÉ date: R$ amount" line.
const char* const kAmountPattern = "###,###,###,###,##0.00";

// The voucher row of a declaration that has a receipt, with its declarant.
QString GuiaQuery(const DeclarationKey& key) {
    return QStringLiteral(
               "select g.escTipoEsc, g.escNumSubDecl, g.gpgRecBruta, g.gpgAliq, g.gpgValImp, "
               "g.gpgImpTot, c.ctrNome, c.ctrEndRua, c.ctrEndNum, c.ctrEndCompl, c.ctrAtivServ, "
               "c.ctrDescAtiv4, c.ctrAtivEco1, c.ctrAtivEco2, c.ctrAtivEco3, c.ctrAtivEco4 "
               "from GuiaPag g join CadContrib c on c.ctrInscMun = g.ctrInscMun "
               "where ") +
           key.condition(QStringLiteral("g.")) +
           QStringLiteral(
               " and exists (select 1 from Recibo r where r.ctrInscMun = g.ctrInscMun and "
               "r.rcbCompet = g.dcmCompet and r.rcbDclSeq = g.dcmSeq) "
               "order by g.escTipoEsc, g.escNumSubDecl");
}

// Reads a column by name, so it does not depend on the select list's order.
QString Text(const QSqlQuery& q, const char* column) {
    return q.value(QLatin1String(column)).toString().trimmed();
}

// Sequence 0, or any value below 1, gives no suffix; 1 to 20 mark a complement and 21 and above a
// rectification.
QString Complementar(int seq) {
    if (seq >= 21) return QStringLiteral("- RETIFICADORA");
    if (seq >= 1) return QStringLiteral("- COMPLEMENTAR");
    return {};
}

// The guia member is left default-constructed in every refusal.
VoucherResult Refused(VoucherResult::Status status, const QString& message) {
    VoucherResult r;
    r.status = status;
    r.message = message;
    return r;
}

}  // namespace

QString GuiaPagamento::LinhaDigitavel() const {
    return QStringList{TxtCodBar1, TxtCodBar2, TxtCodBar3, TxtCodBar4}.join(QLatin1Char(' '));
}

bool GuiaDisponivel(Database& db, const DeclarationKey& key) {
    return db.exec(GuiaQuery(key)).next();
}

bool GuiaDisponivel(Database& db, const DeclarationKey& key, const QString& situacao) {
    // The query runs only for a sent declaration, because the comparison short-circuits.
    return situacao.trimmed() == Situacao::Enviada && GuiaDisponivel(db, key);
}

VoucherResult LoadVoucher(Database& db, const DeclarationKey& key, const QDate& hoje) {
    QSqlQuery q = db.exec(GuiaQuery(key));
    if (!q.next())
        return Refused(VoucherResult::Status::NaoDisponivel, QString::fromUtf8(kGuiaNaoDisponivel));
    // Checked first with zero cents, before any amount is computed; the real amount is checked
    // again further on.
    if (const QString why = LimitesCodigoBarras(0, key.compet, key.seq); !why.isEmpty())
        return Refused(VoucherResult::Status::Recusada, why);

    GuiaPagamento g;
    g.ctrInscMun = key.inscMun;
    g.dcmCompet = key.compet;
    g.dcmSeq = key.seq;
    g.escTipoEsc = q.value(0).toInt();
    g.escNumSubDecl = q.value(1).toInt();
    g.RecBruta = q.value(2).toDouble();
    g.Aliq = q.value(3).toDouble();
    g.ValImp = q.value(4).toDouble();
    // The due amount is computed from the rounded total, not from the raw column value.
    g.ImpTot = ArredValor(q.value(5).toDouble());

    const ValorDevido devido = CalculaValorDevido(db, g.ImpTot, key.compet, hoje);
    if (devido.caso == ValorDevido::Caso::SelicFalta)
        return Refused(VoucherResult::Status::SelicDesatualizada,
                       QString::fromUtf8(kPerguntaSelicDesatualizada));
    // The bar code carries whole cents: 1234.5 becomes 123450.
    const qint64 cents = std::llround(devido.valor * 100);
    if (const QString why = LimitesCodigoBarras(cents, key.compet, key.seq); !why.isEmpty())
        return Refused(VoucherResult::Status::Recusada, why);

    g.ValComJuro = devido.valor;
    // Kept unrounded as a double; ValorRotulo divides it by 100 again.
    g.ValorCodBarras = devido.valor * 100;
    g.DataFimMes = devido.pagarAte;
    g.DtVenc = devido.vencimento;
    g.ValSemJuro = QStringLiteral("ATÉ %1: R$ %2")
                       .arg(FormatDate(devido.pagarAte),
                            FormatFloat(QLatin1String(kAmountPattern), devido.valor));
    g.NomeContrib = Text(q, "ctrNome");
    g.Endereco = Text(q, "ctrEndRua");
    // Trimmed so that an empty number or complement leaves no stray blank; both empty give an
    // empty line.
    g.Complemento = (Text(q, "ctrEndNum") + QLatin1Char(' ') + Text(q, "ctrEndCompl")).trimmed();
    const QVariant ativServ = q.value(QStringLiteral("ctrAtivServ"));
    // A null ctrAtivServ uses the free description. Otherwise its number picks the column, with 3
    // reading ctrAtivEco3. A number with no such column yields an invalid value and so an empty
    // text.
    g.Atividade =
        ativServ.isNull()
            ? Text(q, "ctrDescAtiv4")
            : q.value(QStringLiteral("ctrAtivEco%1").arg(ativServ.toInt())).toString().trimmed();
    g.Complementar = Complementar(key.seq);

    g.DescGuiaPag = QStringLiteral("COMPETÊNCIA: ") + CompetPorExtenso(key.compet).toUpper();
    // The due date is printed only while the voucher is not late.
    if (hoje <= devido.vencimento)
        g.DescGuiaPag += QStringLiteral("    VENCIMENTO: ") + FormatDate(devido.vencimento);

    g.CodArrecadacao = CodArrecadacao(key.inscMun, key.compet, key.seq);
    g.CodBarras = CodigoBarras(cents, devido.pagarAte, key.inscMun, key.compet, key.seq);
    const QStringList linha = LinhaDigitavel(g.CodBarras);
    g.TxtCodBar1 = linha[0];
    g.TxtCodBar2 = linha[1];
    g.TxtCodBar3 = linha[2];
    g.TxtCodBar4 = linha[3];

    // A Config table with no rows gives null, which reads as version 0 and leaves ValorRotulo
    // empty.
    const int versao =
        int(db.scalar(QStringLiteral("select max(cfgVersao) from Config")).toDouble());
    if (versao > 7)
        g.ValorRotulo = FormatFloat(QStringLiteral("###,##0.00"), g.ValorCodBarras / 100);

    VoucherResult r;
    r.status = VoucherResult::Status::Ok;
    r.guia = g;
    return r;
}

}  // namespace vardo
