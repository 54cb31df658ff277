/*
 * Creates the rows of a new monthly declaration: either a fresh one with one bookkeeping per type,
 * or a rectifying copy of the competence's latest declaration. ConstroiDeclaracao builds a Criacao
 * for the key and calls one of two paths. One is retifica. The other inserts the DclMensal row and
 * calls criaEscrituracao for the chosen type or for each enabled type. criaEscrituracao inserts
 * the Escrit row, then seeds type-specific rows, most of them taken from the latest earlier
 * bookkeeping of the same type. Construction may ask the person for a first work; declining sets
 * m_cancelada, which stops any later bookkeeping and makes ConstroiDeclaracao return false.
 */
#include "declaration/ConstroiDeclaracao.h"

#include "Interaction.h"
#include "calc/CalculaEscrituracao.h"
#include "db/Database.h"
#include "db/TableDef.h"
#include "declaration/NovaDeclaracao.h"
#include "declaration/NovaObra.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"
#include "rules/ListaDeErros.h"
#include "rules/ServPrestRules.h"
#include "rules/Validacoes.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace vardo {

namespace {

class Criacao {
public:
    // The no-movement choice is kept as the 'V'/'F' text written to escSemMovimento and passed on
    // to the construction helpers.
    Criacao(Database& db, Interaction& ui, int insc, int compet, int seq, bool semMovimento)
        : m_db(db),
          m_ui(ui),
          m_insc(insc),
          m_compet(compet),
          m_seq(seq),
          m_semMov(semMovimento ? QStringLiteral("V") : QStringLiteral("F")) {}

    bool cancelada() const { return m_cancelada; }

    // Initial state: not delivered, open, zero amounts, origin 'D'.
    void insereDclMensal() {
        insert(QStringLiteral("DclMensal"),
               {{QStringLiteral("ctrInscMun"), m_insc},
                {QStringLiteral("dcmCompet"), m_compet},
                {QStringLiteral("dcmSeq"), m_seq},
                {QStringLiteral("dcmEntregue"), QStringLiteral("F")},
                {QStringLiteral("dcmSituacao"), QString(Situacao::Aberta)},
                {QStringLiteral("dcmValUFM"), 0.0},
                {QStringLiteral("dcmDesenqME"), QStringLiteral("F")},
                {QStringLiteral("dcmValRecOutGuias"), 0.0},
                {QStringLiteral("dcmOrigem"), QStringLiteral("D")}});
    }

    // A bookkeeping of the type with the rows it starts with; from a
    // rectifying declaration `rectified` is the declaration it rectifies.
    void criaEscrituracao(int tipo, std::optional<int> rectified = std::nullopt) {
        // Once construction has been declined, no further bookkeeping is created. Rows already
        // inserted are not removed here.
        if (m_cancelada) return;
        // Construction inserts no Escrit row here. obras adds one per carried work, and geral
        // handles the general part.
        if (tipo == TipoEsc::CCiv) {
            obras();
            return;
        }
        insertEscrit(tipo, 0, m_semMov);
        switch (tipo) {
            case TipoEsc::SocProf:
            case TipoEsc::EscrContSN:
                profissionais(tipo);
                break;
            case TipoEsc::Taxi:
                // Vehicles are copied from the latest earlier taxi bookkeeping, with only
                // competence and sequence replaced. With no earlier one, the bookkeeping starts
                // without vehicles.
                if (const auto prev = anterior(tipo))
                    copy(QStringLiteral("Veiculo"),
                         bookkeeping(prev->first, prev->second, tipo, 0).condition(),
                         {{QStringLiteral("dcmCompet"), QString::number(m_compet)},
                          {QStringLiteral("dcmSeq"), QString::number(m_seq)}});
                break;
            case TipoEsc::RegEsp:
                contas();
                break;
            case TipoEsc::Cupom:
                leituras();
                break;
            case TipoEsc::MicEmp:
                outrasReceitas(0);
                break;
            case TipoEsc::NFSE:
                // Only a rectifying declaration seeds NFS-e rows. A fresh one gets just its Escrit
                // row.
                if (rectified) nfse(*rectified);
                break;
            default:
                break;
        }
    }

    void retifica() {
        QSqlQuery q = m_db.exec(QStringLiteral("select min(dcmSeq), max(dcmSeq) from DclMensal "
                                               "where ") +
                                CompetWhere(m_insc, m_compet));
        // With no declaration in the competence, the max is null and the rectification is refused.
        if (!q.next() || q.value(1).isNull())
            Rejeitar(QStringLiteral("Não encontrou declaração original"));
        const int x = q.value(1).toInt();
        // The source sequence: the highest when it is above 20, else the lowest. For example,
        // sequences 0 and 3 give r = 0, and sequences 0 and 21 give r = 21.
        const int r = x > 20 ? x : q.value(0).toInt();
        const QString from = DeclarationKey{m_insc, m_compet, r}.condition();
        const QString seq = QString::number(m_seq);

        MarkRectified(m_db, m_insc, m_compet);
        // copy splices SQL expressions, so the text values are written with their quotes.
        copy(QStringLiteral("DclMensal"), from,
             {{QStringLiteral("dcmSeq"), seq},
              {QStringLiteral("dcmEntregue"), QStringLiteral("'F'")},
              {QStringLiteral("dcmSituacao"), QStringLiteral("'A'")},
              {QStringLiteral("dcmOrigem"), QStringLiteral("'D'")}});
        // Every bookkeeping of r, in every sub-declaration, is copied open and with movement.
        copy(QStringLiteral("Escrit"), from,
             {{QStringLiteral("dcmSeq"), seq},
              {QStringLiteral("escSituacao"), QStringLiteral("'A'")},
              {QStringLiteral("escSemMovimento"), QStringLiteral("'F'")}});

        std::vector<int> copied;
        QSqlQuery types =
            m_db.exec(QStringLiteral("select distinct escTipoEsc from Escrit where ") + from);
        while (types.next()) copied.push_back(types.value(0).toInt());
        const auto has = [&](int t) {
            return std::find(copied.begin(), copied.end(), t) != copied.end();
        };
        const QHash<QString, QString> toSeq{{QStringLiteral("dcmSeq"), seq}};
        const auto copyType = [&](const char* table, std::initializer_list<int> types) {
            QStringList codes;
            for (int t : types) codes << QString::number(t);
            copy(
                QLatin1String(table),
                from +
                    QStringLiteral(" and escTipoEsc in (%1)").arg(codes.join(QStringLiteral(", "))),
                toSeq);
        };
        // Type-specific rows are copied only for the listed type codes, each with the new
        // sequence.
        copyType("IdProf", {TipoEsc::SocProf, TipoEsc::EscrContSN});
        copyType("Veiculo", {TipoEsc::Taxi});
        copyType("MovCtaServ", {TipoEsc::RegEsp});
        copyType("EquipDia", {TipoEsc::Cupom});
        copyType("CCivObra", {TipoEsc::CCiv});
        copyType("UnidAlien", {TipoEsc::CCiv});
        // Warns when r holds initial data of a work (obrPrimDecl 'V' on a sub-declaration above
        // 0).
        if (has(TipoEsc::CCiv) &&
            m_db.count(QStringLiteral("select count(*) from CCivObra where %1 and escTipoEsc = %2 "
                                      "and escNumSubDecl > 0 and obrPrimDecl = 'V'")
                           .arg(from)
                           .arg(TipoEsc::CCiv)) > 0)
            m_ui.warn(QStringLiteral(
                "ATENÇÃO: esta competência possui informações iniciais de obras. Se estas "
                "informações forem alteradas, as competências posteriores também deverão ser "
                "retificadas."));
        // Micro-enterprise revenues start as a fresh zero row and are not copied from r.
        if (has(TipoEsc::MicEmp)) outrasReceitas(0);
        if (has(TipoEsc::NFSE)) nfse(r);

        // Documents come from every declaration from r to x, not only from r.
        documentos(r, x);
        // Compensations are copied from r alone.
        copy(QStringLiteral("CompImp"), from, toSeq);

        // The types enabled since the rectified declaration was made.
        const std::vector<int> enabled = TiposHabilitados(m_db, m_insc);
        // Each type enabled now but absent from r gets a new bookkeeping, from 20 down to 1. A
        // construction type may ask for a work here and cancel.
        for (int t = 20; t >= 1; --t)
            if (!has(t) && std::find(enabled.begin(), enabled.end(), t) != enabled.end())
                criaEscrituracao(t, r);
    }

private:
    BookkeepingKey bookkeeping(int compet, int seq, int tipo, int sub) const {
        return {m_insc, compet, seq, tipo, sub};
    }
    BookkeepingKey novo(int tipo, int sub) const { return bookkeeping(m_compet, m_seq, tipo, sub); }
    // Key columns as SQL literals, for insert ... select.
    QString keyValues(int tipo, int sub) const {
        return QStringLiteral("%1, %2, %3, %4, %5")
            .arg(m_insc)
            .arg(m_compet)
            .arg(m_seq)
            .arg(tipo)
            .arg(sub);
    }

    // Null values are left out, so their columns take the table's default. Columns and
    // placeholders stay aligned because both follow the same map order.
    void insert(const QString& table, const QVariantMap& values) {
        QStringList cols, marks;
        QVariantList binds;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it.value().isNull()) continue;
            cols << it.key();
            marks << QStringLiteral("?");
            binds << it.value();
        }
        m_db.exec(
            QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            binds);
    }

    // The bookkeeping key, and 0 in every number column the key does not use.
    QVariantMap zeroRow(const QString& table, int tipo, int sub) const {
        // Every numeric, integer and smallint column starts at 0, then the key columns are
        // overwritten. The table must be known to FindTable.
        QVariantMap row;
        for (const ColumnDef& c : FindTable(table)->columns)
            if (c.type == ColType::Numeric || c.type == ColType::Integer ||
                c.type == ColType::SmallInt)
                row.insert(QLatin1String(c.name), 0);
        row.insert(QStringLiteral("ctrInscMun"), m_insc);
        row.insert(QStringLiteral("dcmCompet"), m_compet);
        row.insert(QStringLiteral("dcmSeq"), m_seq);
        row.insert(QStringLiteral("escTipoEsc"), tipo);
        row.insert(QStringLiteral("escNumSubDecl"), sub);
        return row;
    }

    void insertEscrit(int tipo, int sub, const QString& semMovimento) {
        QVariantMap row = zeroRow(QStringLiteral("Escrit"), tipo, sub);
        row.insert(QStringLiteral("escSituacao"), QString(Situacao::Aberta));
        row.insert(QStringLiteral("escSemMovimento"), semMovimento);
        insert(QStringLiteral("Escrit"), row);
    }

    // Copies the rows of a table that meet `where`, with some columns given
    // by SQL expressions instead of their stored values.
    void copy(const QString& table, const QString& where, const QHash<QString, QString>& set) {
        // Every column of the table definition is listed. A column takes its expression from
        // `set`, or else its own name, so it copies the stored value. Source and target are the
        // same table.
        QStringList cols, exprs;
        for (const ColumnDef& c : FindTable(table)->columns) {
            const QString name = QLatin1String(c.name);
            cols << name;
            exprs << set.value(name, name);
        }
        m_db.exec(QStringLiteral("insert into %1 (%2) select %3 from %1 where %4")
                      .arg(table, cols.join(QStringLiteral(", ")), exprs.join(QStringLiteral(", ")),
                           where));
    }

    // The latest earlier competence with a bookkeeping of the type, and its
    // highest sequence.
    std::optional<std::pair<int, int>> anterior(int tipo) {
        // One row per earlier competence with a bookkeeping of the type, newest first. The first
        // row gives that competence and its highest sequence, whatever that sequence is.
        QSqlQuery q = m_db.exec(QStringLiteral("select dcmCompet, max(dcmSeq) from Escrit where %1 "
                                               "and dcmCompet < %2 and escTipoEsc = %3 group by "
                                               "dcmCompet order by dcmCompet desc")
                                    .arg(DeclarantWhere(m_insc))
                                    .arg(m_compet)
                                    .arg(tipo));
        if (!q.next()) return std::nullopt;
        return std::make_pair(q.value(0).toInt(), q.value(1).toInt());
    }

    // The partners, then the other professionals of the latest earlier month.
    void profissionais(int tipo) {
        // Partners are inserted first, flagged 'V'. The earlier month's non-partners follow,
        // flagged 'F', minus anyone now in QuadSoc.
        m_db.exec(QStringLiteral("insert into IdProf (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                                 "escNumSubDecl, prfCNPJCPF, prfNome, prfNumReg, prfOrgao, "
                                 "prfForm, prfSocio) select %1, qscCNPJCPF, qscNome, qscNumReg, "
                                 "qscOrgao, qscForm, 'V' from QuadSoc where %2")
                      .arg(keyValues(tipo, 0), DeclarantWhere(m_insc)));
        const auto prev = anterior(tipo);
        if (!prev) return;
        m_db.exec(
            QStringLiteral(
                "insert into IdProf (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
                "prfCNPJCPF, prfNome, prfNumReg, prfOrgao, prfForm, prfSocio) select %1, "
                "prfCNPJCPF, prfNome, prfNumReg, prfOrgao, prfForm, 'F' from IdProf p where %2 and "
                "coalesce(prfSocio, 'F') <> 'V' and not exists (select 1 from QuadSoc q where "
                "q.ctrInscMun = p.ctrInscMun and q.qscCNPJCPF = p.prfCNPJCPF)")
                .arg(keyValues(tipo, 0), bookkeeping(prev->first, prev->second, tipo, 0)
                                             .condition(QStringLiteral("p."))));
    }

    // The accounts of the latest earlier month that are still in the chart,
    // named and rated as the chart says, with last month's balance.
    void contas() {
        // Existing accounts of the new bookkeeping are deleted first. The join then drops accounts
        // no longer in CtaServ. Last month's current balance becomes the previous balance, and the
        // current balance starts at 0.
        const QString key = novo(TipoEsc::RegEsp, 0).condition();
        m_db.exec(QStringLiteral("delete from MovCtaServ where ") + key);
        const auto prev = anterior(TipoEsc::RegEsp);
        if (!prev) return;
        m_db.exec(
            QStringLiteral(
                "insert into MovCtaServ (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                "escNumSubDecl, mcsCodCta, mcsNomeConta, mcsAliq, mcsSldMesAnt, mcsSldMesAtual) "
                "select %1, c.ctaCod, c.ctaDesc, c.ctaAliq, m.mcsSldMesAtual, 0 from MovCtaServ m "
                "join CtaServ c on c.ctrInscMun = m.ctrInscMun and c.ctaCod = m.mcsCodCta where %2")
                .arg(keyValues(TipoEsc::RegEsp, 0),
                     bookkeeping(prev->first, prev->second, TipoEsc::RegEsp, 0)
                         .condition(QStringLiteral("m."))));
    }

    // One row of zero readings per registered machine and day of the month.
    void leituras() {
        // Deletes the declarant's day rows with a blank machine number, in every competence, since
        // only DeclarantWhere limits it.
        m_db.exec(QStringLiteral("delete from EquipDia where %1 and (maqNum is null or "
                                 "trim(maqNum) = '')")
                      .arg(DeclarantWhere(m_insc)));
        // Key, machine and day, then every Numeric column of EquipDia set to 0.
        QStringList cols{QStringLiteral("ctrInscMun"),    QStringLiteral("dcmCompet"),
                         QStringLiteral("dcmSeq"),        QStringLiteral("escTipoEsc"),
                         QStringLiteral("escNumSubDecl"), QStringLiteral("maqNum"),
                         QStringLiteral("mqdDia")};
        QStringList values{keyValues(TipoEsc::Cupom, 0), QStringLiteral("maqNum"),
                           QStringLiteral("?")};
        for (const ColumnDef& c : FindTable(QStringLiteral("EquipDia"))->columns)
            if (c.type == ColType::Numeric) {
                cols << QLatin1String(c.name);
                values << QStringLiteral("0");
            }
        // Each execution inserts one row per registered machine for the bound day.
        QSqlQuery q =
            m_db.prepare(QStringLiteral("insert into EquipDia (%1) select %2 from Equip "
                                        "where %3")
                             .arg(cols.join(QStringLiteral(", ")),
                                  values.join(QStringLiteral(", ")), DeclarantWhere(m_insc)));
        // The competence is yyyymm. For example, 202402 gives QDate(2024, 2, 1) and 29 days, so
        // the statement runs 29 times.
        const int days = QDate(m_compet / 100, m_compet % 100, 1).daysInMonth();
        for (int day = 1; day <= days; ++day) Database::run(q, {day});
    }

    void outrasReceitas(int sub) {
        insert(QStringLiteral("OutRecMicEmp"),
               zeroRow(QStringLiteral("OutRecMicEmp"), TipoEsc::MicEmp, sub));
    }

    // The NFS-e values of the rectified declaration, or its totals when it
    // has none.
    void nfse(int rectified) {
        // The NFS-e bookkeeping (sub-declaration 0) of the rectified declaration. Its rows are
        // copied when it has any; otherwise one row is built from its Escrit totals, with every
        // flag 'F'.
        const QString from = bookkeeping(m_compet, rectified, TipoEsc::NFSE, 0).condition();
        if (m_db.count(QStringLiteral("select count(*) from NFSE where ") + from) > 0) {
            copy(QStringLiteral("NFSE"), from,
                 {{QStringLiteral("dcmSeq"), QString::number(m_seq)}});
            return;
        }
        m_db.exec(
            QStringLiteral(
                "insert into NFSE (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
                "nfsValServPrest, nfsValTributMun, nfsDeducoes, nfsIssRetido, nfsImpProprioNFSE, "
                "nfsIssRetidoTerc, nfsIssRespPropria, nfsIssRecolher, nfsValorGuia, "
                "nfsItemPlanoSaude, nfsItemSalaoBeleza, nfsRegimeEspecial, nfsEstimativa, nfsPH, "
                "nfsPagoSIAF) select ctrInscMun, dcmCompet, %1, escTipoEsc, escNumSubDecl, "
                "escValRecBruta, escValRecBruta, escValDedLeg, escImpST, escImpRespProp, "
                "escImpRetSubst, escSubTotARec, escTotRec, escTotRec, 'F', 'F', 'F', 'F', 'F', 'F' "
                "from Escrit where %2")
                .arg(m_seq)
                .arg(from));
    }

    // The documents of the declarations from the rectified one to the newest,
    // numbered again from 1; publicity, health plans and beauty salons at
    // today's rate for the competence. Only the documents taxed here take
    // it: a service taxed in another municipality has no rate and no tax of
    // ours, and giving it one would charge the declarant twice.
    void documentos(int r, int x) {
        // Covers every declaration of the competence from r to x, without the NFS-e type.
        const QString range = CompetWhere(m_insc, m_compet) +
                              QStringLiteral(" and dcmSeq between %1 and %2 and escTipoEsc <> %3")
                                  .arg(r)
                                  .arg(x)
                                  .arg(TipoEsc::NFSE);
        const QString seq = QString::number(m_seq);
        // Documents from several sequences are renumbered from 1 in one sequence, so they cannot
        // collide. A nonzero rate is kept. SuperSimples and EscrContSN get null in place of a zero
        // or null rate, and the others get 0.
        copy(QStringLiteral("ServPrest"), range,
             {{QStringLiteral("dcmSeq"), seq},
              {QStringLiteral("svpSeqDoc"),
               QStringLiteral("row_number() over (order by dcmSeq, escTipoEsc, escNumSubDecl, "
                              "svpTipoReg, svpSeqDoc)")},
              {QStringLiteral("svpImpAliq"),
               QStringLiteral("case when coalesce(svpImpAliq, 0) <> 0 then svpImpAliq when "
                              "escTipoEsc in (%1, %2) then null else 0 end")
                   .arg(TipoEsc::SuperSimples)
                   .arg(TipoEsc::EscrContSN)}});
        // Services taken are renumbered the same way, with no rate rule.
        copy(QStringLiteral("ServTom"), range,
             {{QStringLiteral("dcmSeq"), seq},
              {QStringLiteral("svtSeqDoc"),
               QStringLiteral("row_number() over (order by dcmSeq, escTipoEsc, escNumSubDecl, "
                              "svtTipoReg, svtSeqDoc)")}});
        // Then, for the three listed types, the new declaration's ordinary non-cancelled documents
        // get the type's current rate. The tax is the value times the rate over 100, rounded by
        // ArredValor; for example, 1000 at 5 gives 50.
        const QString mine = DeclarationKey{m_insc, m_compet, m_seq}.condition();
        QSqlQuery update = m_db.prepare(
            QStringLiteral("update ServPrest set svpImpAliq = ?, svpImpValor = ? where %1 and "
                           "escTipoEsc = ? and escNumSubDecl = ? and svpTipoReg = ? and "
                           "svpSeqDoc = ?")
                .arg(mine));
        for (int tipo : {TipoEsc::PublProp, TipoEsc::PlanoSau, TipoEsc::SalBel}) {
            const double rate = AliquotaDoTipo(m_db, tipo, m_compet);
            QSqlQuery lines = m_db.exec(
                QStringLiteral("select escNumSubDecl, svpTipoReg, svpSeqDoc, svpValServ from "
                               "ServPrest where %1 and escTipoEsc = %2 and svpTipoReg = ? and "
                               "coalesce(svpDocCanc, 'N') <> 'S'")
                    .arg(mine)
                    .arg(tipo),
                {ServPrestRules::tipoReg(ServPrestVariante::Ordinaria)});
            // All changes for a type are collected first and written afterwards.
            std::vector<QVariantList> changes;
            while (lines.next())
                changes.push_back({rate, ArredValor(lines.value(3).toDouble() * rate / 100), tipo,
                                   lines.value(0), lines.value(1), lines.value(2)});
            for (const QVariantList& c : changes) Database::run(update, c);
        }
    }

    // Construction: the unfinished works of the latest earlier month carried
    // over, or, the first time, the work the person gives.
    void obras() {
        const auto prev = anterior(TipoEsc::CCiv);
        // With no earlier construction bookkeeping, the person is asked for a work. Any answer
        // other than Ok cancels the whole creation.
        if (!prev) {
            const PedidoNovaObra pedido = PedeNovaObra(m_db, m_ui, m_insc, true);
            if (pedido.resultado != PedidoNovaObra::Resultado::Ok) {
                m_cancelada = true;
                return;
            }
            // A work number of 0 adds no work, but the general part is still created.
            if (pedido.obra.numero > 0) novaObra(pedido.obra);
            geral();
            return;
        }
        const QString prevDecl = DeclarationKey{m_insc, prev->first, prev->second}.condition();
        // Only the earlier month's unfinished works (obrConc null or 'F') are carried over, in
        // work-number order.
        QSqlQuery works = m_db.exec(
            QStringLiteral("select escNumSubDecl, obrCredMesAtu, obrSaldoComp from CCivObra where "
                           "%1 and escTipoEsc = %2 and escNumSubDecl > 0 and coalesce(obrConc, "
                           "'F') = 'F' order by escNumSubDecl")
                .arg(prevDecl)
                .arg(TipoEsc::CCiv));
        std::vector<std::tuple<int, QVariant, QVariant>> carried;
        while (works.next())
            carried.emplace_back(works.value(0).toInt(), works.value(1), works.value(2));
        // Writes null as SQL null, and any other value with 17 significant digits so the double
        // survives the trip through SQL text.
        const auto number = [](const QVariant& v) {
            return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble(), 'g', 17);
        };
        for (const auto& [n, credit, balance] : carried) {
            // Carried works always start with movement ('F'), whatever the declaration's choice.
            insertEscrit(TipoEsc::CCiv, n, QStringLiteral("F"));
            // The initial data as last declared, this month's figures empty.
            QSqlQuery origin = m_db.exec(
                QStringLiteral("select dcmCompet, dcmSeq from CCivObra where %1 and escTipoEsc = "
                               "11 and escNumSubDecl = %2 and obrPrimDecl = 'V' and dcmCompet <= "
                               "%3 order by dcmCompet desc, dcmSeq desc")
                    .arg(DeclarantWhere(m_insc))
                    .arg(n)
                    .arg(prev->first));
            // The initial data come from the latest declaration, up to the previous competence, in
            // which the work was declared with obrPrimDecl 'V'. Failing that, they come from the
            // previous bookkeeping of the work.
            const BookkeepingKey from =
                origin.next() ? bookkeeping(origin.value(0).toInt(), origin.value(1).toInt(), 11, n)
                              : bookkeeping(prev->first, prev->second, 11, n);
            // Last month's current credit becomes the previous credit, and the compensation
            // balance carries over. This month's figures start empty, the flags 'F' and the extra
            // amounts 0.
            QHash<QString, QString> set{{QStringLiteral("dcmCompet"), QString::number(m_compet)},
                                        {QStringLiteral("dcmSeq"), QString::number(m_seq)},
                                        {QStringLiteral("obrCredMesAnt"), number(credit)},
                                        {QStringLiteral("obrCredMesAtu"), QStringLiteral("0")},
                                        {QStringLiteral("obrSaldoComp"), number(balance)},
                                        {QStringLiteral("obrValCUBMes"), QStringLiteral("null")},
                                        {QStringLiteral("obrValTotMes"), QStringLiteral("null")},
                                        {QStringLiteral("obrValImpMes"), QStringLiteral("null")},
                                        {QStringLiteral("obrValMatServ"), QStringLiteral("null")}};
            for (const char* flag :
                 {"obrPrimDecl", "obrConc", "obrSemServPrest", "obrSemTomRet", "obrSemOutTom"})
                set.insert(QLatin1String(flag), QStringLiteral("'F'"));
            for (const char* amount : {"obrSalAdic", "obrEncSoc", "obrLocEqp", "obrOutDesp"})
                set.insert(QLatin1String(amount), QStringLiteral("0"));
            copy(QStringLiteral("CCivObra"), from.condition(), set);
            // Sold units are copied from the previous month's bookkeeping of the work, not from
            // the one holding the initial data.
            copy(QStringLiteral("UnidAlien"),
                 bookkeeping(prev->first, prev->second, 11, n).condition(),
                 {{QStringLiteral("dcmCompet"), QString::number(m_compet)},
                  {QStringLiteral("dcmSeq"), QString::number(m_seq)}});
        }
        // The general part is added after the carried works.
        geral();
    }

    void novaObra(const NovaObra& obra) {
        IncluiObraNaDeclaracao(m_db, {m_insc, m_compet, m_seq}, obra, m_semMov);
    }

    // The general part of the construction bookkeeping (work 0), when missing.
    void geral() { IncluiObraGeral(m_db, {m_insc, m_compet, m_seq}, m_semMov); }

    Database& m_db;
    Interaction& m_ui;
    int m_insc, m_compet, m_seq;
    QString m_semMov;
    bool m_cancelada = false;
};

}  // namespace

// A rectifying declaration ignores `plano`. The result is false only when construction creation
// was declined. No transaction is opened here, so rows written before a cancellation or an
// exception stay for the caller to handle.
bool ConstroiDeclaracao(Database& db, Interaction& ui, const DeclarationKey& key,
                        const PlanoNovaDeclaracao& plano, bool retificadora, bool semMovimento) {
    Criacao criacao(db, ui, key.inscMun, key.compet, key.seq, semMovimento);
    if (retificadora) {
        criacao.retifica();
    } else {
        if (plano.nova) criacao.insereDclMensal();
        if (plano.grupoTipos) {
            criacao.criaEscrituracao(plano.tipo);
        } else {
            for (int t : TiposHabilitados(db, key.inscMun)) criacao.criaEscrituracao(t);
        }
    }
    return !criacao.cancelada();
}

}  // namespace vardo
