/*
 * Builds what the printed monthly declaration shows for one declaration key. The constructor loads
 * four selection lists and prepares every statement once. carrega then reads the declaration row,
 * each bookkeeping row of that declaration and the subcontractor withholdings per work. For each
 * bookkeeping it calls carregaSecoes and then calculaResumo. carregaSecoes fills the 25 section
 * row lists from the definitions in Secoes, adding the derived columns. calculaResumo turns the
 * key string from ChavesResumoMensal into labelled summary lines.
 */
#include "print/DadosDeclaracaoMensal.h"

#include "db/Database.h"
#include "db/ListCache.h"
#include "model/Bookkeeping.h"
#include "rules/Competencia.h"
#include "rules/FormatFloat.h"
#include "rules/Validacoes.h"

#include <QSqlField>

namespace vardo {

namespace {

// The five placeholders are bound in this order by carregaSecoes, and each section's extra values
// follow them. Reordering the text here without reordering that binding list mismatches every
// section query.
const QString kChave = QStringLiteral(
    "ctrInscMun = ? and dcmCompet = ? and dcmSeq = ? and escTipoEsc = ? and escNumSubDecl = ?");
// Patterns passed to FormatFloat with each summary line. The long pattern is used only by the
// digit keys of the work summary.
const QString kMoeda = QStringLiteral("#,0.00");
const QString kMoedaLonga = QStringLiteral("###,###,###,###,##0.00");

// Services taken with withholding, as older declarations recorded them; no
// entry tab writes this kind any more, but their rows still print.
const QString kTomadoRetido = QStringLiteral("R");

// Picks the derived columns carregaSecoes adds to each row: the document kind for all but Nenhuma,
// and for Tomados also the shown rate and the list the kind is looked up in.
enum class Origem { Nenhuma, Prestados, Tomados, Compensacao };

// How each section is read: its statement after the bookkeeping's key, the
// text values bound after the key, and which kind of document it lists.
struct DefSecao {
    // An empty statement gets no prepared query, and carregaSecoes skips it. Sections 23 to 25 are
    // filled only from the bookkeeping row, for NFSE.
    QString sql;  // empty: taken from the bookkeeping row itself
    // Bound after the five key values, in the order of the tail's placeholders. For example,
    // semCanc binds the register type first and then the cancelled flag.
    QVariantList extra;
    Origem origem = Origem::Nenhuma;
};

// Reads provided services for one bookkeeping key. The tail adds more conditions and may carry its
// own order by.
QString Prest(const QString& tail) {
    return QStringLiteral("select * from ServPrest where ") + kChave + QStringLiteral(" and ") +
           tail;
}
// The same as Prest for taken services, read from ServTom.
QString Tom(const QString& tail) {
    return QStringLiteral("select * from ServTom where ") + kChave + QStringLiteral(" and ") + tail;
}
// An empty order leaves the rows in whatever order the database returns them.
QString Tabela(const QString& table, const QString& order) {
    return QStringLiteral("select * from %1 where ").arg(table) + kChave +
           (order.isEmpty() ? QString() : QStringLiteral(" order by ") + order);
}

// Coupon counters: each day's counter less its discounts and cancellations,
// beside the machine's counter numbers.
QString CupomSql() {
    // Each of the ten counter slots gives a net value and the machine's counter number. For
    // example, counted 500 less discount 20 and cancellations 30 gives val1 = 450; a null column
    // counts as 0.
    QStringList cols{QStringLiteral("d.maqNum"), QStringLiteral("d.mqdDia")};
    for (int i = 1; i <= 10; ++i) {
        cols << QStringLiteral(
                    "coalesce(d.mqdValCtd%1, 0) - (coalesce(d.mqdDesc%1, 0) + "
                    "coalesce(d.mqdCanc%1, 0)) as val%1")
                    .arg(i);
        cols << QStringLiteral("e.maqNumCtd%1").arg(i);
    }
    // The key columns get the d. prefix because Equip also has ctrInscMun, so an unqualified name
    // would be ambiguous in the join.
    QString key = kChave;
    for (const char* c : {"ctrInscMun", "dcmCompet", "dcmSeq", "escTipoEsc", "escNumSubDecl"})
        key.replace(QLatin1String(c), QStringLiteral("d.") + QLatin1String(c));
    return QStringLiteral("select ") + cols.join(QStringLiteral(", ")) +
           QStringLiteral(
               " from EquipDia d left join Equip e on e.ctrInscMun = d.ctrInscMun and "
               "e.maqNum = d.maqNum where ") +
           key + QStringLiteral(" order by d.maqNum, d.mqdDia");
}

// Position i is section i+1. carregaSecoes tests numbers 3, 9, 10 and 20 and indexes 4 and 22 to
// 24, so moving an entry breaks those special cases. The NFSE type is written into the text, not
// bound.
std::array<DefSecao, kSecoesMensal> Secoes() {
    const QString nfse = QString::number(TipoEsc::NFSE);
    const QString ordPrest = QStringLiteral(" order by svpEspDoc, svpSerDoc, svpNumDoc");
    const QString ordTom = QStringLiteral(
        " order by svtPrestInscMun, svtPrestCNPJCPF, svtNumDoc, svtSerDoc, svtEspDoc");
    const QString semCanc = QStringLiteral("svpTipoReg = ? and svpDocCanc = ?");
    const QString nao = QStringLiteral("N");
    const QString sim = QStringLiteral("S");
    return {{
        {Prest(semCanc + QStringLiteral(" and escTipoEsc <> ") + nfse + ordPrest),
         {TipoRegPrest::Ordinario, nao},
         Origem::Prestados},
        {Tom(QStringLiteral("svtTipoReg = ?") + ordTom), {kTomadoRetido}, Origem::Tomados},
        {Tom(QStringLiteral("svtTipoReg = ?") + ordTom), {TipoRegTom::Dedutivel}, Origem::Tomados},
        {CupomSql(), {}, Origem::Nenhuma},
        {Tabela(QStringLiteral("CCivObra"), {}), {}, Origem::Nenhuma},
        {Tabela(QStringLiteral("UnidAlien"), QStringLiteral("ualNumUnid")), {}, Origem::Nenhuma},
        {Tom(QStringLiteral("svtTipoReg = ?") + ordTom), {TipoRegTom::Outros}, Origem::Tomados},
        {Tabela(QStringLiteral("Veiculo"), QStringLiteral("vclPrefixo")), {}, Origem::Nenhuma},
        {Tabela(QStringLiteral("IdProf"), QStringLiteral("prfNome")), {}, Origem::Nenhuma},
        {Prest(QStringLiteral("(svpPassAer > 0 or svpDiarias > 0) and escTipoEsc <> ") + nfse +
               QStringLiteral(" order by svpDtDoc, svpSeqDoc")),
         {},
         Origem::Prestados},
        {Tabela(QStringLiteral("CompImp"),
                QStringLiteral("cmpCompetOrig, cmpEspDoc, cmpSerie, cmpNumDoc")),
         {},
         Origem::Compensacao},
        {Tabela(QStringLiteral("MovCtaServ"), QStringLiteral("mcsCodCta")), {}, Origem::Nenhuma},
        {Tabela(QStringLiteral("HigSeg"), {}), {}, Origem::Nenhuma},
        {Tom(QStringLiteral("svtTipoReg = ? order by svtSeqDoc")),
         {TipoRegTom::Materiais},
         Origem::Tomados},
        {Tom(QStringLiteral("svtTipoReg = ? order by svtSeqDoc")),
         {TipoRegTom::Subempreitada},
         Origem::Tomados},
        {Prest(semCanc + QStringLiteral(" order by svpSeqDoc")),
         {TipoRegPrest::SemImposto, nao},
         Origem::Prestados},
        {Prest(semCanc + QStringLiteral(" order by svpSeqDoc")),
         {TipoRegPrest::ForaMunicipio, nao},
         Origem::Prestados},
        {Prest(QStringLiteral("svpDocCanc = ? order by svpSeqDoc")), {sim}, Origem::Prestados},
        {Tom(QStringLiteral("svtTipoReg = ? order by svtSeqDoc")),
         {TipoRegTom::AdmMun},
         Origem::Tomados},
        // The micro-enterprise's other revenue: the twelve months of the year.
        {QStringLiteral("select * from OutRecMicEmp where ctrInscMun = ? and escTipoEsc = ? and "
                        "dcmCompet between ? and ? order by dcmCompet, dcmSeq"),
         {},
         Origem::Nenhuma},
        {Tom(QStringLiteral("svtTipoReg = ? and escTipoEsc <> ") + nfse +
             QStringLiteral(" order by svtSeqDoc")),
         {TipoRegTom::NaoDedutivel},
         Origem::Tomados},
        {Prest(semCanc + QStringLiteral(" order by svpSeqDoc")),
         {TipoRegPrest::Cupom, nao},
         Origem::Prestados},
        {},
        {},
        {},
    }};
}

// Built on first use, then shared by the constructor and carregaSecoes. Both index it with the
// same section position.
const std::array<DefSecao, kSecoesMensal>& DefSecoes() {
    static const std::array<DefSecao, kSecoesMensal> defs = Secoes();
    return defs;
}

// Adds a computed column under its own name, typed from the value's meta type. The layout can then
// read it beside the table's columns.
void Acrescenta(QSqlRecord& r, const QString& nome, const QVariant& valor) {
    QSqlField f(nome, valor.metaType());
    f.setValue(valor);
    r.append(f);
}

double Num(const QSqlRecord& r, const char* nome) {
    return r.value(QLatin1String(nome)).toDouble();
}

// A record of figures taken from the bookkeeping row.
QSqlRecord Totais(const QSqlRecord& escrit, std::initializer_list<const char*> nomes) {
    // Each named column is copied from the bookkeeping row as a double. The result is used as a
    // single row of sections 23 to 25.
    QSqlRecord r;
    for (const char* n : nomes) Acrescenta(r, QLatin1String(n), Num(escrit, n));
    return r;
}

}  // namespace

// Each character becomes one summary line in calculaResumo, in string order. An unlisted type gets
// an empty string and so no summary.
QString ChavesResumoMensal(int tipoEsc) {
    switch (tipoEsc) {
        case TipoEsc::RecBruta:
        case TipoEsc::PublProp:
        case TipoEsc::Turismo:
        case TipoEsc::RegEsp:
        case TipoEsc::Cupom:
            return QStringLiteral("ABCDKNOPRST7UVX");
        case TipoEsc::STNaoPrest:
        case TipoEsc::AdmMun:
        case TipoEsc::Isento:
            return QStringLiteral("KST7UVX");
        case TipoEsc::HigSeg:
            return QStringLiteral("ABCDEKNOPRST7UVX");
        case TipoEsc::SocProf:
            return QStringLiteral("AFGJKNOPRST7UVX");
        case TipoEsc::EscrContSN:
            return QStringLiteral("AFGJKNOPRSTU7VX");
        case TipoEsc::Taxi:
            return QStringLiteral("AHIJKNOPRST7UVX");
        case TipoEsc::CCiv:
            // The digits '0' to '8' are lines only a work uses. '8' is placed before '4', so the
            // CPOM line prints before the joint-liability line.
            return QStringLiteral("ABCDKNOPQRSY01238456");
        case TipoEsc::MicEmp:
            return QStringLiteral("ADKNOPRST7UV");
        case TipoEsc::Estimativa:
            return QStringLiteral("KLMORSTU7VX");
        case TipoEsc::RBRedBC:
        case TipoEsc::PlanoSau:
        case TipoEsc::SalBel:
            return QStringLiteral("ABCDKNOPRSTU7VX");
        case TipoEsc::SuperSimples:
            return QStringLiteral("KSTU7VX");
        case TipoEsc::NFSE:
            return QStringLiteral("ABCDKOPRSTU7VX");
        default:
            return {};
    }
}

// Codes are trimmed so that descricao can match them against trimmed column values. If the code
// and text lists differ in length, pairs stop at the shorter.
DadosDeclaracaoMensal::DadosDeclaracaoMensal(Database& db, const ListCache& lists) : m_db(db) {
    for (const char* nome : {"DOCFISCAUT", "DOCFISCMAT", "DOCFISCAUTABR", "TIPOSERVPUBL"}) {
        QStringList codes, texts;
        lists.GetList(QLatin1String(nome), &codes, &texts);
        QHash<QString, QString>& lista = m_listas[QLatin1String(nome)];
        for (int i = 0; i < codes.size() && i < texts.size(); ++i)
            lista.insert(codes[i].trimmed(), texts[i]);
    }
    // Joins the declarant's register for the name and CNPJ/CPF printed in the header.
    m_dcl = db.prepare(QStringLiteral(
        "select d.*, c.ctrNome, c.ctrCNPJCPF from DclMensal d join CadContrib c on "
        "c.ctrInscMun = d.ctrInscMun where d.ctrInscMun = ? and d.dcmCompet = ? and d.dcmSeq = ?"));
    // The left join leaves the obr columns null when the bookkeeping is not a work. Rows come by
    // type, then sub-declaration, which is the order of escrituracoes.
    m_escrit = db.prepare(QStringLiteral(
        "select e.*, o.obrEnd, o.obrQualif, o.obrCredMesAnt, o.obrCredMesAtu from Escrit e "
        "left join CCivObra o on o.ctrInscMun = e.ctrInscMun and o.dcmCompet = e.dcmCompet and "
        "o.dcmSeq = e.dcmSeq and o.escTipoEsc = e.escTipoEsc and o.escNumSubDecl = "
        "e.escNumSubDecl where e.ctrInscMun = ? and e.dcmCompet = ? and e.dcmSeq = ? "
        "order by e.escTipoEsc, e.escNumSubDecl"));
    // What the subcontractors withheld, per work of the declaration.
    m_retSE = db.prepare(
        QStringLiteral(
            "select escNumSubDecl, coalesce(sum(svtValST), 0) from ServTom where ctrInscMun = ? "
            "and "
            "dcmCompet = ? and dcmSeq = ? and escTipoEsc = %1 and svtTipoReg = ? group by "
            "escNumSubDecl")
            .arg(TipoEsc::CCiv));
    // Sections without a statement keep a default query that is never run.
    for (int i = 0; i < kSecoesMensal; ++i)
        if (!DefSecoes()[size_t(i)].sql.isEmpty())
            m_secoes[size_t(i)] = db.prepare(DefSecoes()[size_t(i)].sql);
}

// A null code, or a code missing from the list, gives an empty text.
QString DadosDeclaracaoMensal::descricao(const QString& lista, const QVariant& codigo) const {
    if (codigo.isNull()) return {};
    return m_listas.value(lista).value(codigo.toString().trimmed());
}

// Returns nothing when there is no DclMensal row for the key. It also returns nothing when the
// register join finds no CadContrib row for it.
std::optional<DeclaracaoMensalImpressa> DadosDeclaracaoMensal::carrega(const DeclarationKey& key) {
    const QVariantList chave{key.inscMun, key.compet, key.seq};
    // The three-part key binds both m_dcl and m_escrit.
    Database::run(m_dcl, chave);
    if (!m_dcl.next()) return std::nullopt;
    DeclaracaoMensalImpressa d;
    d.chave = key;
    d.dcl = m_dcl.record();
    // Finishing frees the reused statement so the next call can run it again.
    m_dcl.finish();
    d.ctrNome = d.dcl.value(QStringLiteral("ctrNome")).toString().trimmed();
    d.ctrCNPJCPF = FormataCNPJCPF(d.dcl.value(QStringLiteral("ctrCNPJCPF")));
    d.Competencia = CompetPorExtenso(key.compet);
    d.DtDesenq = FormatDate(d.dcl.value(QStringLiteral("dcmDtDesenqME")).toDate());
    const Situacao sit(d.dcl.value(QStringLiteral("dcmSituacao")).toString());
    // Only the closed and sent states clear the draft mark.
    d.rascunho = sit.letra() != Situacao::Fechada && sit.letra() != Situacao::Enviada;
    // Codes 1, 2 and 99 get a reason text; any other code leaves motivoDesenq empty.
    switch (d.dcl.value(QStringLiteral("dcmMotDesenqME")).toInt()) {
        case 1:
            d.motivoDesenq = QStringLiteral("por Excesso de Receita Auferida ");
            break;
        case 2:
            d.motivoDesenq = QStringLiteral("por Abertura de Filial");
            break;
        case 99:
            d.motivoDesenq = QStringLiteral("por Outros Motivos");
            break;
        default:
            break;
    }

    // Keyed by sub-declaration, so each work of the declaration looks up its own total.
    QHash<int, double> retSE;
    Database::run(m_retSE, {key.inscMun, key.compet, key.seq, TipoRegTom::Subempreitada});
    while (m_retSE.next()) retSE.insert(m_retSE.value(0).toInt(), m_retSE.value(1).toDouble());

    // Each row becomes one bookkeeping; its sections are loaded later, in the second loop.
    Database::run(m_escrit, chave);
    while (m_escrit.next()) {
        EscrituracaoMensal e;
        e.escrit = m_escrit.record();
        e.chave = {key.inscMun, key.compet, key.seq,
                   e.escrit.value(QStringLiteral("escTipoEsc")).toInt(),
                   e.escrit.value(QStringLiteral("escNumSubDecl")).toInt()};
        // Stored negated so summary line Q shows the compensation as a deduction. For example, 120
        // stored prints as -120.
        e.escrit.setValue(QStringLiteral("escImpComp"), -Num(e.escrit, "escImpComp"));
        // The type's description gets a suffix for complementary and for rectifying sequences.
        QString tipo = QString::fromUtf8(Escrit(TypeByCode(e.chave.tipoEsc)).description);
        if (IsComplementary(key.seq)) tipo += QStringLiteral(" - Complementar");
        if (IsRectifying(key.seq)) tipo += QStringLiteral(" - Retificadora");
        e.TipoEscritura = tipo;
        e.CompetFormatada = CompetPorExtenso(key.compet);
        e.obrEnd = e.escrit.value(QStringLiteral("obrEnd")).toString().trimmed();
        e.obrQualif = e.escrit.value(QStringLiteral("obrQualif")).toInt();
        e.TotImpRet = Num(e.escrit, "escImpRetSubst") + Num(e.escrit, "escImpRetRespSol") +
                      Num(e.escrit, "escImpRetCPOM");
        // A work with no subcontractor rows gets 0 from the hash's default.
        e.valRetSE = e.chave.tipoEsc == TipoEsc::CCiv ? retSE.value(e.chave.subDecl) : 0.0;
        // A PublProp bookkeeping, or a work whose obrQualif is not 4, titles section 2 as other
        // services taken.
        const bool outros = e.chave.tipoEsc == TipoEsc::PublProp ||
                            (e.chave.tipoEsc == TipoEsc::CCiv && e.obrQualif != 4);
        e.tituloSecao2 =
            outros ? QStringLiteral("Outros Serviços Tomados") : QStringLiteral("Serviços Tomados");
        // Left unset at 0 or below, so the layout prints the line only when this has a value.
        const double resto = Num(e.escrit, "escRestoCCiv");
        if (resto > 0) e.impostoDeclaradoAMaior = resto;
        d.escrituracoes.push_back(std::move(e));
    }
    // From here, section loading and the summary use only the copied records.
    m_escrit.finish();
    // Set when any MicEmp bookkeeping exists and the declaration's dcmDesenqME is "V".
    d.desenquadramento = false;
    for (EscrituracaoMensal& e : d.escrituracoes) {
        carregaSecoes(e);
        calculaResumo(d, e);
        if (e.chave.tipoEsc == TipoEsc::MicEmp &&
            d.dcl.value(QStringLiteral("dcmDesenqME")).toString().trimmed() == QLatin1String("V"))
            d.desenquadramento = true;
    }
    return d;
}

// Each section's rows are appended in query order, with the derived columns added per Origem and
// per section number.
void DadosDeclaracaoMensal::carregaSecoes(EscrituracaoMensal& e) {
    const BookkeepingKey& k = e.chave;
    // The five-part bookkeeping key, bound before each section's extra values.
    const QVariantList chave{k.inscMun, k.compet, k.seq, k.tipoEsc, k.subDecl};
    for (int i = 0; i < kSecoesMensal; ++i) {
        const DefSecao& def = DefSecoes()[size_t(i)];
        std::vector<QSqlRecord>& linhas = e.secoes[size_t(i)];
        if (def.sql.isEmpty()) continue;
        const int numero = i + 1;
        QSqlQuery& q = m_secoes[size_t(i)];
        // Section 20 covers the whole year and binds only inscMun and type. For example, compet
        // 202403 gives 202401 to 202412, so seq and sub-declaration do not filter it.
        if (numero == 20) {
            const int ano = k.compet / 100;
            Database::run(q, {k.inscMun, k.tipoEsc, ano * 100 + 1, ano * 100 + 12});
        } else {
            Database::run(q, chave + def.extra);
        }
        while (q.next()) {
            QSqlRecord r = q.record();
            switch (def.origem) {
                case Origem::Prestados:
                    Acrescenta(r, QStringLiteral("EspecieDoc"),
                               descricao(QStringLiteral("DOCFISCAUT"), r.value("svpEspDoc")));
                    break;
                case Origem::Compensacao:
                    Acrescenta(r, QStringLiteral("EspecieDoc"),
                               descricao(QStringLiteral("DOCFISCAUT"), r.value("cmpEspDoc")));
                    Acrescenta(r, QStringLiteral("CompetFormatada"),
                               CompetPorExtenso(r.value("cmpCompetOrig").toInt()));
                    break;
                case Origem::Tomados: {
                    // Material rows of a work look up their document kind in DOCFISCMAT. AdmMun
                    // uses DOCFISCAUTABR, and every other type uses DOCFISCAUT.
                    const bool material =
                        r.value("svtTipoReg").toString().trimmed() == TipoRegTom::Materiais;
                    const QString lista =
                        k.tipoEsc == TipoEsc::CCiv && material ? QStringLiteral("DOCFISCMAT")
                        : k.tipoEsc == TipoEsc::AdmMun         ? QStringLiteral("DOCFISCAUTABR")
                                                               : QStringLiteral("DOCFISCAUT");
                    Acrescenta(r, QStringLiteral("EspecieDoc"),
                               descricao(lista, r.value("svtEspDoc")));
                    // The rate shown is the one the withholding used.
                    const double st = Num(r, "svtAliqST"), cpom = Num(r, "svtAliqCPOM");
                    // The withholding rate wins if above 0, then CPOM, then svtAliqRS. For
                    // example, st 0 and cpom 2 shows 2.
                    Acrescenta(r, QStringLiteral("AliqMostrada"),
                               st > 0     ? st
                               : cpom > 0 ? cpom
                                          : Num(r, "svtAliqRS"));
                    break;
                }
                case Origem::Nenhuma:
                    break;
            }
            // Section 3 adds the service type text and the tax as rate times total. For example,
            // rate 5 on 1000 gives 50; a null rate or total gives 0.
            if (numero == 3) {
                Acrescenta(r, QStringLiteral("TipoServico"),
                           descricao(QStringLiteral("TIPOSERVPUBL"), r.value("svtTipoServ")));
                const QVariant aliq = r.value("svtAliqST"), tot = r.value("svtValTot");
                Acrescenta(r, QStringLiteral("TotImp"),
                           aliq.isNull() || tot.isNull()
                               ? 0.0
                               : ArredValor(aliq.toDouble() * tot.toDouble() / 100));
            } else if (numero == 9) {
                // Section 9 shows the professional's CNPJ/CPF formatted.
                Acrescenta(r, QStringLiteral("CICFormatado"),
                           FormataCNPJCPF(r.value("prfCNPJCPF")));
            } else if (numero == 10) {
                // Section 10 needs a Total column, given here as an empty text.
                Acrescenta(r, QStringLiteral("Total"), QString());  // an empty value box
            } else if (numero == 20) {
                // Section 20 totals the five revenue columns, counting nulls as 0.
                const double total = Num(r, "micRecServ") + Num(r, "micRecCom") +
                                     Num(r, "micRecInd") + Num(r, "micRecFin") +
                                     Num(r, "micOutRec");
                const double ufm = Num(r, "micValUFM");
                Acrescenta(r, QStringLiteral("Total"), total);
                // Converts the total to UFM units. For example, 3000 at a UFM of 150 gives 20; a
                // UFM of 0 or less gives 0 instead of dividing.
                Acrescenta(r, QStringLiteral("TotalUFM"), ufm > 0 ? ArredValor(total / ufm) : 0.0);
                Acrescenta(r, QStringLiteral("Competencia"),
                           CompetPorExtenso(r.value("dcmCompet").toInt()));
            }
            linhas.push_back(std::move(r));
        }
        // Frees the section's statement for the next bookkeeping.
        q.finish();
    }
    // The other expenses of a work are printed only for a work built by its owner's staff.
    if (!(k.tipoEsc == TipoEsc::CCiv && e.obrQualif == 4)) e.secoes[4].clear();
    // The electronic-invoice totals come from the bookkeeping itself.
    if (k.tipoEsc == TipoEsc::NFSE) {
        // Each totals row is added only when its leading figure is above 0. A bookkeeping with no
        // positive base therefore prints no section 23.
        if (Num(e.escrit, "escValBaseCalc") > 0)
            e.secoes[22].push_back(
                Totais(e.escrit, {"escValBaseCalc", "escImpRespProp", "escImpST"}));
        if (Num(e.escrit, "escValDedLeg") > 0)
            e.secoes[23].push_back(Totais(e.escrit, {"escValRecBruta", "escValDedLeg"}));
        if (Num(e.escrit, "escImpRetSubst") > 0)
            e.secoes[24].push_back(Totais(e.escrit, {"escImpRetSubst"}));
    }
}

// The keys from ChavesResumoMensal choose which lines are made and in what order. Most values come
// from the bookkeeping row, J comes from the declaration and the work digits come from derived
// figures.
void DadosDeclaracaoMensal::calculaResumo(const DeclaracaoMensalImpressa& d,
                                          EscrituracaoMensal& e) {
    const QSqlRecord& r = e.escrit;
    // Lines 2 to 6 of a work are worked out here, not stored.
    const double s = e.valRetSE;
    // The same sum as TotImpRet, recomputed from the row.
    const double retidos =
        Num(r, "escImpRetRespSol") + Num(r, "escImpRetSubst") + Num(r, "escImpRetCPOM");
    // A heading line carries no value or pattern.
    auto titulo = [&](QChar k, const QString& t) { e.resumo.push_back({k, t, true, 0, {}}); };
    // Value lines use the short currency pattern unless another is given.
    auto valor = [&](QChar k, const QString& t, double v, const QString& f = kMoeda) {
        e.resumo.push_back({k, t, false, v, f});
    };
    // Reads the named column of the bookkeeping row, with null as 0.
    auto esc = [&](QChar k, const QString& t, const char* campo, const QString& f = kMoeda) {
        valor(k, t, Num(r, campo), f);
    };
    // A character with no case below adds no line.
    for (const QChar k : ChavesResumoMensal(e.chave.tipoEsc)) {
        switch (k.toLatin1()) {
            case 'A':
                titulo(k, QStringLiteral("Base de Cálculo"));
                break;
            case 'B':
                esc(k, QStringLiteral("Receita Bruta"), "escValRecBruta");
                break;
            case 'C':
                esc(k, QStringLiteral("Deduções Legais"), "escValDedLeg");
                break;
            case 'D':
                esc(k, QStringLiteral("Base de Cálculo"), "escValBaseCalc");
                break;
            case 'E':
                esc(k, QStringLiteral("Gastos com Pessoal"), "escGastosPes");
                break;
            case 'F':
                esc(k, QStringLiteral("N. de Profissionais"), "escNumVeicProf",
                    QStringLiteral("#,0"));
                break;
            case 'G':
                esc(k, QStringLiteral("Quant. de UFM por Profissional"), "escQtdUFM",
                    QStringLiteral("#,0"));
                break;
            case 'H':
                esc(k, QStringLiteral("N. de Veiculos"), "escNumVeicProf", QStringLiteral("#,0"));
                break;
            case 'I':
                esc(k, QStringLiteral("Quant. de UFM por Veiculo"), "escQtdUFM",
                    QStringLiteral("#,0"));
                break;
            // The UFM value is the declaration's, shared by all its bookkeepings.
            case 'J':
                valor(k, QStringLiteral("Valor de UFM no Mês"), Num(d.dcl, "dcmValUFM"),
                      QStringLiteral("#,0.0000"));
                break;
            case 'K':
                titulo(k, QStringLiteral("Imposto Devido"));
                break;
            case 'L':
                esc(k, QStringLiteral("Receita Mensal Estimada"), "escValRecEst");
                break;
            case 'M':
                esc(k, QStringLiteral("Aliquota"), "escAliqEst");
                break;
            case 'N':
                titulo(k, QStringLiteral("Por Serviços Prestados"));
                break;
            case 'O':
                esc(k, QStringLiteral("Imposto de Responsabilidade Própria Total"),
                    "escImpRespProp");
                break;
            case 'P':
                esc(k, QStringLiteral("Imposto Retido Por Substituição Tributária"), "escImpST");
                break;
            case 'Q':
                esc(k, QStringLiteral("Imposto Compensado"), "escImpComp");
                break;
            case 'R':
                esc(k, QStringLiteral("Subtotal"), "escSubTotARec");
                break;
            case 'S':
                titulo(k, QStringLiteral("Por Serviços Tomados"));
                break;
            case 'T':
                esc(k, QStringLiteral("Imposto Retido de Contribuinte Substituido"),
                    "escImpRetSubst");
                break;
            case 'U':
                esc(k, QStringLiteral("Imposto Retido por Responsabilidade Solidária"),
                    "escImpRetRespSol");
                break;
            case '7':
                esc(k, QStringLiteral("Imposto Retido por CPOM"), "escImpRetCPOM");
                break;
            case 'V':
                valor(k, QStringLiteral("Subtotal"), e.TotImpRet);
                break;
            case 'X':
                esc(k, QStringLiteral("Total do Imposto Devido"), "escTotRec");
                break;
            case 'Y':
                esc(k, QStringLiteral("Saldo da Compensação"), "escSaldoTranf");
                break;
            case '0':
                valor(k, QStringLiteral("Saldo da obra da competência anterior"),
                      Num(r, "obrCredMesAnt"));
                break;
            case '1':
                valor(k, QStringLiteral("Saldo da obra para próxima competência"),
                      Num(r, "obrCredMesAtu"));
                break;
            case '2':
                valor(k, QStringLiteral("Imposto retido de subempreiteiros"), s, kMoedaLonga);
                break;
            case '3':
                // The subcontractors' part is taken out of the substitute withholding. For
                // example, 300 less 120 shows 180.
                valor(k, QStringLiteral("Imposto Retido de Contribuinte Substituido"),
                      Num(r, "escImpRetSubst") - s, kMoedaLonga);
                break;
            case '4':
                valor(k, QStringLiteral("Imposto Retido por Responsabilidade Solidária"),
                      Num(r, "escImpRetRespSol"), kMoedaLonga);
                break;
            case '8':
                valor(k, QStringLiteral("Imposto Retido por CPOM"), Num(r, "escImpRetCPOM"),
                      kMoedaLonga);
                break;
            case '5':
                valor(k, QStringLiteral("Subtotal"), retidos, kMoedaLonga);
                break;
            case '6':
                // The work's total adds all withholdings to the subtotal due. For example, 1000
                // plus 300 gives 1300.
                valor(k, QStringLiteral("Total do Imposto Devido"),
                      Num(r, "escSubTotARec") + retidos, kMoedaLonga);
                break;
            default:
                break;
        }
    }
}

}  // namespace vardo
