#include "declaration/NovaDeclaracao.h"

#include "Clock.h"
#include "Interaction.h"
#include "Rejection.h"
#include "calc/CalculaEscrituracao.h"
#include "db/Database.h"
#include "db/TableDef.h"
#include "declaration/NovaObra.h"
#include "declaration/Preparacao.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "model/Reopen.h"
#include "rules/Competencia.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/ServPrestRules.h"
#include "rules/Validacoes.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>

namespace vardo {

const char* const kSemTiposHabilitados =
    "Antes de criar uma escrituração, você deve definir quais os tipos que irá utilizar. Isto é "
    "feito no cadastro do declarante, pasta \"Tipo de escrituração\".";

namespace {

const char* const kJaEntregue =
    "A declaração da competência informada já foi entregue. Só é permitido incluir declarações "
    "retificadoras para esta competência.";
const char* const kErroInclusao =
    "Ocorreu um erro ao tentar incluir uma nova declaração! Inclusão cancelada.";

QString Trimmed(const QVariant& v) {
    return v.toString().trimmed();
}

// Where the declaration's checks and rows are read from.
QString DeclarantWhere(int inscMun) {
    return QStringLiteral("ctrInscMun = %1").arg(inscMun);
}
QString CompetWhere(int inscMun, int compet) {
    return QStringLiteral("ctrInscMun = %1 and dcmCompet = %2").arg(inscMun).arg(compet);
}

// The outcome of the checks: where the bookkeepings go and which ones.
struct Plano {
    int tipo = 0;  // the chosen type
    int seq = 0;
    bool nova = false;        // the competence has no DclMensal row yet
    bool grupoTipos = false;  // only the chosen type; otherwise every enabled type
};

Plano Verifica(Database& db, const PedidoNovaDeclaracao& p) {
    const int insc = p.inscMun;
    const int c = p.compet();
    if (db.count(QStringLiteral("select count(*) from CadContrib where ") + DeclarantWhere(insc)) ==
        0)
        Rejeitar(QStringLiteral("A inscrição municipal %1 não está cadastrada.")
                     .arg(FormatFloat(QStringLiteral("000000'-'0'-'0"), insc)));
    const std::vector<int> tipos = TiposHabilitados(db, insc);
    if (tipos.empty()) Rejeitar(QString::fromUtf8(kSemTiposHabilitados));
    const auto usa = [&](int t) { return std::find(tipos.begin(), tipos.end(), t) != tipos.end(); };
    Plano plano;
    plano.tipo = p.tipoEsc == 0 ? tipos.front() : p.tipoEsc;
    if (!usa(plano.tipo))
        Rejeitar(QStringLiteral("O tipo de escrituração %1 não está habilitado no cadastro do "
                                "declarante.")
                     .arg(p.tipoEsc));
    const int t = plano.tipo;
    const bool ret = p.retificadora;

    if (p.ano == 0) Rejeitar(QStringLiteral("O ano de competência deve ser informado."));
    // A month outside the year would be stored as a competence such as 202400,
    // which no later month follows in order.
    if (p.mes == 0) Rejeitar(QStringLiteral("O mês de competência deve ser informado."));
    if (p.mes < 1 || p.mes > 12)
        Rejeitar(QStringLiteral("Mês de competência inválido: %1. Informe um mês de 1 a 12.")
                     .arg(p.mes));
    if (p.ano <= 2003 || (p.ano == 2004 && p.mes <= 6))
        Rejeitar(QStringLiteral(
            "Não são aceitas declarações para competências anteriores a julho/2004."));
    const QDate hoje = Clock::today();
    if (p.ano < hoje.year() - 5)
        Rejeitar(QStringLiteral(
            "Não são aceitas declarações para competências anteriores a cinco anos"));
    if (c > AnoMes(hoje))
        Rejeitar(QStringLiteral("Não são aceitas declarações para competências posteriores a ") +
                 NomeMes(hoje.month()) + QLatin1Char('/') + QString::number(hoje.year()));
    if (c < 200707 && (usa(TipoEsc::SuperSimples) || usa(TipoEsc::EscrContSN)))
        Rejeitar(QStringLiteral(
            "Para fazer declarações anteriores a julho/2007, escolha escriturações diferentes de "
            "Simples Nacional e/ou Escritório Contabilidade - Simples Nacional em Cadastro do "
            "Declarante"));
    if (c < 201411 && usa(TipoEsc::NFSE))
        Rejeitar(
            QStringLiteral("Não é permitido fazer declarações da escrituração NFSE para "
                           "competências anteriores a novembro/2014"));

    const QString competWhere = CompetWhere(insc, c);
    if (ret) {
        QSqlQuery q = db.exec(QStringLiteral("select dcmEntregue from DclMensal where ") +
                              competWhere + QStringLiteral(" order by dcmSeq desc"));
        // A competence with no declaration at all has nothing sent to rectify.
        if (!q.next() || Trimmed(q.value(0)) != QLatin1String("V"))
            Rejeitar(
                QStringLiteral("Declaração retificadora somente pode ser criada para "
                               "competência que esteja enviada."));
    } else if (db.count(QStringLiteral("select count(*) from DclMensal where %1 and dcmCompet <> "
                                       "%2 and dcmSituacao in ('%3', '%4')")
                            .arg(DeclarantWhere(insc))
                            .arg(c)
                            .arg(Situacao::Aberta, Situacao::Preparada)) > 0) {
        Rejeitar(QStringLiteral(
            "Existe uma declaração aberta do mesmo contribuinte para outra competência. Feche "
            "todas as competências anteriores antes de abrir uma nova."));
    }

    const QVariant max = db.scalar(QStringLiteral("select cfgMaxDclPend from Config"));
    if (!max.isNull() &&
        db.count(QStringLiteral("select count(*) from DclMensal where %1 and dcmSituacao in "
                                "('%2', '%3') and dcmEntregue = 'F'")
                     .arg(DeclarantWhere(insc))
                     .arg(Situacao::Fechada, Situacao::Preparada)) >= max.toInt())
        Rejeitar(QStringLiteral(
                     "Não é permitido haver mais de %1 declarações fechadas e não enviadas à "
                     "Prefeitura. Envie todas as declarações fechadas e ainda não remetidas antes "
                     "de abrir uma nova competência.")
                     .arg(max.toInt()));

    {
        // The newest bookkeeping of the type tells whether it is still being filled in.
        QSqlQuery q = db.exec(QStringLiteral("select escSituacao from Escrit where %1 and "
                                             "escTipoEsc = %2 order by dcmSeq desc, escNumSubDecl")
                                  .arg(competWhere)
                                  .arg(t));
        if (q.next()) {
            const QString sit = Trimmed(q.value(0));
            if (sit == Situacao::Aberta || sit == Situacao::Preparada)
                Rejeitar(QStringLiteral(
                    "Este contribuinte já possui uma declaração aberta para esta escrituração. "
                    "Utilize a declaração existente ou feche-a, antes de incluir uma nova."));
            if (!ret) Rejeitar(QString::fromUtf8(kJaEntregue));
        }
    }

    if (db.count(QStringLiteral("select count(*) from Escrit where %1 and dcmCompet < %2")
                     .arg(DeclarantWhere(insc))
                     .arg(c)) > 0 &&
        db.count(QStringLiteral("select count(*) from Escrit where ") +
                 CompetWhere(insc, CompetAnterior(c))) == 0)
        Rejeitar(QStringLiteral(
            "A escrituração dever ser feita mês a mês, em ordem cronológica, mesmo na ausência de "
            "movimento em qualquer competência."));

    if (!ret && db.count(QStringLiteral("select count(*) from Escrit where %1 and escSituacao in "
                                        "('%3', '%4') and escTipoEsc <> %2")
                             .arg(competWhere)
                             .arg(TipoEsc::CCiv)
                             .arg(Situacao::Fechada, Situacao::Enviada)) > 0)
        Rejeitar(QStringLiteral(
            "As escriturações desta declaração já estão fechadas, e não é possível acrescentar "
            "novas escriturações. Se necessário, crie uma declaração retificadora."));

    {
        QSqlQuery q = db.exec(QStringLiteral("select dcmSeq, dcmSituacao from DclMensal where ") +
                              competWhere + QStringLiteral(" order by dcmSeq desc"));
        if (!q.next()) {
            plano.nova = true;
            plano.seq = ret ? 21 : 0;
        } else {
            const int newest = q.value(0).toInt();
            const QString sit = Trimmed(q.value(1));
            if (sit == Situacao::Aberta || sit == Situacao::Preparada) {
                plano.seq = newest;
                if (ret && newest == 0)
                    Rejeitar(QStringLiteral(
                        "Uma declaração retificadora não pode ser incluida entre declarações "
                        "normais. Para abrir uma retificadora feche todas as declarações "
                        "pendentes."));
            } else {
                if (!ret) Rejeitar(QString::fromUtf8(kJaEntregue));
                plano.nova = true;
                plano.seq = newest > 20 ? newest + 1 : 21;
            }
        }
    }

    if (!ret && db.count(QStringLiteral("select count(*) from Escrit where %1 and dcmCompet > %2")
                             .arg(DeclarantWhere(insc))
                             .arg(c)) > 0)
        Rejeitar(QStringLiteral(
            "A escrituração dever ser feita mês a mês, em ordem cronológica, não é possível "
            "incluir escriturações anteriores às cadastradas."));
    if (ret && db.count(QStringLiteral("select count(*) from Escrit where %1 and dcmCompet >= %2")
                            .arg(DeclarantWhere(insc))
                            .arg(c)) == 0)
        Rejeitar(QStringLiteral(
            "Não existe declaração original para esta escrituração/competência. Não pode ser "
            "informada declaração retificadora nesta situação."));
    if (t == TipoEsc::MicEmp &&
        db.count(QStringLiteral("select count(*) from DclMensal where %1 and dcmSituacao in "
                                "('%2', '%3') and dcmDesenqME = 'V'")
                     .arg(DeclarantWhere(insc))
                     .arg(Situacao::Fechada, Situacao::Enviada)) > 0)
        Rejeitar(QStringLiteral(
            "Este contribuinte teve sua microempresa desenquadrada em uma competência anterior, e "
            "não pode mais incluí-la na declaração do VARDO."));
    if (t == TipoEsc::RegEsp && !PlanoDeContasLimpo(db, insc))
        Rejeitar(QStringLiteral("A inscrição apresenta problemas no plano de contas.") +
                 QLatin1Char('\n') +
                 QStringLiteral("Verifique o plano de contas antes de incluir nova declaração."));

    plano.grupoTipos = !ret && CompetenciaTemEscrituracao(db, insc, c);
    return plano;
}

// Builds the rows of one new declaration inside the caller's transaction.
class Criacao {
public:
    Criacao(Database& db, Interaction& ui, int insc, int compet, int seq, bool semMovimento)
        : m_db(db),
          m_ui(ui),
          m_insc(insc),
          m_compet(compet),
          m_seq(seq),
          m_semMov(semMovimento ? QStringLiteral("V") : QStringLiteral("F")) {}

    bool cancelada() const { return m_cancelada; }

    void insereDclMensal() {
        insert(QStringLiteral("DclMensal"), {{QStringLiteral("ctrInscMun"), m_insc},
                                             {QStringLiteral("dcmCompet"), m_compet},
                                             {QStringLiteral("dcmSeq"), m_seq},
                                             {QStringLiteral("dcmEntregue"), QStringLiteral("F")},
                                             {QStringLiteral("dcmSituacao"), QStringLiteral("A")},
                                             {QStringLiteral("dcmValUFM"), 0.0},
                                             {QStringLiteral("dcmDesenqME"), QStringLiteral("F")},
                                             {QStringLiteral("dcmValRecOutGuias"), 0.0},
                                             {QStringLiteral("dcmOrigem"), QStringLiteral("D")}});
    }

    // A bookkeeping of the type with the rows it starts with; from a
    // rectifying declaration `rectified` is the declaration it rectifies.
    void criaEscrituracao(int tipo, std::optional<int> rectified = std::nullopt) {
        if (m_cancelada) return;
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
        if (!q.next() || q.value(1).isNull())
            Rejeitar(QStringLiteral("Não encontrou declaração original"));
        const int x = q.value(1).toInt();
        const int r = x > 20 ? x : q.value(0).toInt();
        const QString from = DeclarationKey{m_insc, m_compet, r}.condition();
        const QString seq = QString::number(m_seq);

        MarkRectified(m_db, m_insc, m_compet);
        copy(QStringLiteral("DclMensal"), from,
             {{QStringLiteral("dcmSeq"), seq},
              {QStringLiteral("dcmEntregue"), QStringLiteral("'F'")},
              {QStringLiteral("dcmSituacao"), QStringLiteral("'A'")},
              {QStringLiteral("dcmOrigem"), QStringLiteral("'D'")}});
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
        copyType("IdProf", {TipoEsc::SocProf, TipoEsc::EscrContSN});
        copyType("Veiculo", {TipoEsc::Taxi});
        copyType("MovCtaServ", {TipoEsc::RegEsp});
        copyType("EquipDia", {TipoEsc::Cupom});
        copyType("CCivObra", {TipoEsc::CCiv});
        copyType("UnidAlien", {TipoEsc::CCiv});
        if (has(TipoEsc::CCiv) &&
            m_db.count(QStringLiteral("select count(*) from CCivObra where %1 and escTipoEsc = %2 "
                                      "and escNumSubDecl > 0 and obrPrimDecl = 'V'")
                           .arg(from)
                           .arg(TipoEsc::CCiv)) > 0)
            m_ui.warn(QStringLiteral(
                "ATENÇÃO: esta competência possui informações iniciais de obras. Se estas "
                "informações forem alteradas, as competências posteriores também deverão ser "
                "retificadas."));
        if (has(TipoEsc::MicEmp)) outrasReceitas(0);
        if (has(TipoEsc::NFSE)) nfse(r);

        documentos(r, x);
        copy(QStringLiteral("CompImp"), from, toSeq);

        // The types enabled since the rectified declaration was made.
        const std::vector<int> enabled = TiposHabilitados(m_db, m_insc);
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
        row.insert(QStringLiteral("escSituacao"), QStringLiteral("A"));
        row.insert(QStringLiteral("escSemMovimento"), semMovimento);
        insert(QStringLiteral("Escrit"), row);
    }

    // Copies the rows of a table that meet `where`, with some columns given
    // by SQL expressions instead of their stored values.
    void copy(const QString& table, const QString& where, const QHash<QString, QString>& set) {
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
        m_db.exec(QStringLiteral("delete from EquipDia where %1 and (maqNum is null or "
                                 "trim(maqNum) = '')")
                      .arg(DeclarantWhere(m_insc)));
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
        QSqlQuery q =
            m_db.prepare(QStringLiteral("insert into EquipDia (%1) select %2 from Equip "
                                        "where %3")
                             .arg(cols.join(QStringLiteral(", ")),
                                  values.join(QStringLiteral(", ")), DeclarantWhere(m_insc)));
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
        const QString range = CompetWhere(m_insc, m_compet) +
                              QStringLiteral(" and dcmSeq between %1 and %2 and escTipoEsc <> %3")
                                  .arg(r)
                                  .arg(x)
                                  .arg(TipoEsc::NFSE);
        const QString seq = QString::number(m_seq);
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
        copy(QStringLiteral("ServTom"), range,
             {{QStringLiteral("dcmSeq"), seq},
              {QStringLiteral("svtSeqDoc"),
               QStringLiteral("row_number() over (order by dcmSeq, escTipoEsc, escNumSubDecl, "
                              "svtTipoReg, svtSeqDoc)")}});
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
        if (!prev) {
            const PedidoNovaObra pedido = PedeNovaObra(m_db, m_ui, m_insc, true);
            if (pedido.resultado != PedidoNovaObra::Resultado::Ok) {
                m_cancelada = true;
                return;
            }
            if (pedido.obra.numero > 0) novaObra(pedido.obra);
            geral();
            return;
        }
        const QString prevDecl = DeclarationKey{m_insc, prev->first, prev->second}.condition();
        QSqlQuery works = m_db.exec(
            QStringLiteral("select escNumSubDecl, obrCredMesAtu, obrSaldoComp from CCivObra where "
                           "%1 and escTipoEsc = %2 and escNumSubDecl > 0 and coalesce(obrConc, "
                           "'F') = 'F' order by escNumSubDecl")
                .arg(prevDecl)
                .arg(TipoEsc::CCiv));
        std::vector<std::tuple<int, QVariant, QVariant>> carried;
        while (works.next())
            carried.emplace_back(works.value(0).toInt(), works.value(1), works.value(2));
        const auto number = [](const QVariant& v) {
            return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble(), 'g', 17);
        };
        for (const auto& [n, credit, balance] : carried) {
            insertEscrit(TipoEsc::CCiv, n, QStringLiteral("F"));
            // The initial data as last declared, this month's figures empty.
            QSqlQuery origin = m_db.exec(
                QStringLiteral("select dcmCompet, dcmSeq from CCivObra where %1 and escTipoEsc = "
                               "11 and escNumSubDecl = %2 and obrPrimDecl = 'V' and dcmCompet <= "
                               "%3 order by dcmCompet desc, dcmSeq desc")
                    .arg(DeclarantWhere(m_insc))
                    .arg(n)
                    .arg(prev->first));
            const BookkeepingKey from =
                origin.next() ? bookkeeping(origin.value(0).toInt(), origin.value(1).toInt(), 11, n)
                              : bookkeeping(prev->first, prev->second, 11, n);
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
            copy(QStringLiteral("UnidAlien"),
                 bookkeeping(prev->first, prev->second, 11, n).condition(),
                 {{QStringLiteral("dcmCompet"), QString::number(m_compet)},
                  {QStringLiteral("dcmSeq"), QString::number(m_seq)}});
        }
        geral();
    }

    void novaObra(const NovaObra& obra) {
        insertEscrit(TipoEsc::CCiv, obra.numero, m_semMov);
        QVariantMap row{{QStringLiteral("ctrInscMun"), m_insc},
                        {QStringLiteral("dcmCompet"), m_compet},
                        {QStringLiteral("dcmSeq"), m_seq},
                        {QStringLiteral("escTipoEsc"), TipoEsc::CCiv},
                        {QStringLiteral("escNumSubDecl"), obra.numero},
                        {QStringLiteral("obrConc"), QStringLiteral("F")},
                        {QStringLiteral("obrSemServPrest"), QStringLiteral("F")},
                        {QStringLiteral("obrSemTomRet"), QStringLiteral("F")},
                        {QStringLiteral("obrSemOutTom"), QStringLiteral("F")},
                        {QStringLiteral("obrSalAdic"), 0.0},
                        {QStringLiteral("obrEncSoc"), 0.0},
                        {QStringLiteral("obrLocEqp"), 0.0},
                        {QStringLiteral("obrOutDesp"), 0.0},
                        {QStringLiteral("obrTipoDed"), QStringLiteral("C")},
                        {QStringLiteral("obrEnd"), obra.endereco},
                        {QStringLiteral("obrMatricula"), obra.matricula},
                        {QStringLiteral("obrPrimDecl"), QStringLiteral("V")},
                        {QStringLiteral("obrIdentMatricula"), obra.identMatricula}};
        insert(QStringLiteral("CCivObra"), row);
    }

    // The general part of the construction bookkeeping (work 0), when missing.
    void geral() { IncluiObraGeral(m_db, {m_insc, m_compet, m_seq}, m_semMov); }

    Database& m_db;
    Interaction& m_ui;
    int m_insc, m_compet, m_seq;
    QString m_semMov;
    bool m_cancelada = false;
};

// A new rectifying declaration that failed half-way must not leave documents
// behind under its number, whatever the engine kept. (An open one it was
// added to keeps its rows.)
void LimpaRetificadora(Database& db, const DeclarationKey& key) {
    if (db.inTransaction()) return;
    try {
        Transaction tx(db);
        for (const char* table : {"ServPrest", "ServTom", "Escrit"})
            db.exec(QStringLiteral("delete from %1 where ").arg(QLatin1String(table)) +
                    key.condition());
        tx.commit();
    } catch (const DbError&) {
    }
}

// The bookkeepings of a declaration, in type and sub-declaration order.
std::vector<BookkeepingKey> Escrituracoes(Database& db, const DeclarationKey& key) {
    std::vector<BookkeepingKey> keys;
    QSqlQuery q = db.exec(QStringLiteral("select escTipoEsc, escNumSubDecl from Escrit where ") +
                          key.condition() + QStringLiteral(" order by escTipoEsc, escNumSubDecl"));
    while (q.next())
        keys.push_back({key.inscMun, key.compet, key.seq, q.value(0).toInt(), q.value(1).toInt()});
    return keys;
}

// Each new bookkeeping calculated (those the declaration already had keep
// their figures and state: a prepared one is not reopened by this); the
// declaration stays whatever this finds.
void Calcula(Database& db, Interaction& ui, const DeclarationKey& key,
             const std::vector<BookkeepingKey>& existing) {
    try {
        for (const BookkeepingKey& k : Escrituracoes(db, key)) {
            const bool old = std::any_of(existing.begin(), existing.end(), [&](const auto& e) {
                return e.tipoEsc == k.tipoEsc && e.subDecl == k.subDecl;
            });
            if (!old) CalculaEscrituracao(db, k);
        }
    } catch (const Rejection& r) {
        ui.error(QStringLiteral("Problemas no cálculo de valores, atenção ao preparar esta "
                                "declaração. ") +
                 r.message());
    } catch (const DbError& e) {
        ui.error(QStringLiteral("Problemas no cálculo de valores, atenção ao preparar esta "
                                "declaração. ") +
                 e.engineText());
    }
}

}  // namespace

std::vector<int> TiposHabilitados(Database& db, int inscMun) {
    QStringList cols;
    for (int t = 1; t <= 20; ++t) cols << QLatin1String(Escrit(t).flagColumn);
    QSqlQuery q = db.exec(
        QStringLiteral("select %1 from CadContrib where ").arg(cols.join(QStringLiteral(", "))) +
        DeclarantWhere(inscMun));
    std::vector<int> out;
    if (q.next())
        for (int t = 1; t <= 20; ++t)
            if (Trimmed(q.value(t - 1)) == QLatin1String("V")) out.push_back(t);
    return out;
}

InicioNovaDeclaracao IniciaNovaDeclaracao(Database& db, int inscMun) {
    InicioNovaDeclaracao inicio;
    inicio.tipos = TiposHabilitados(db, inscMun);
    const QVariant firstSent =
        db.scalar(QStringLiteral("select min(dcmCompet) from Escrit where escSituacao = '%1' and ")
                      .arg(Situacao::Enviada) +
                  DeclarantWhere(inscMun));
    if (!firstSent.isNull()) inicio.primeiroAno = firstSent.toInt() / 100;
    inicio.ultimoAno = Clock::today().year();
    const QVariant latest = db.scalar(
        QStringLiteral("select max(dcmCompet) from DclMensal where dcmSituacao in ('%1', '%2', "
                       "'%3') and ")
            .arg(Situacao::Fechada, Situacao::Enviada, Situacao::Preparada) +
        DeclarantWhere(inscMun));
    if (!latest.isNull()) {
        const int c = latest.toInt();
        inicio.ano = c / 100 + (c % 100 == 12 ? 1 : 0);
        inicio.mes = c % 100 == 12 ? 1 : c % 100 + 1;
        inicio.ultimoAno = std::max(inicio.ultimoAno, inicio.ano);
        return inicio;
    }
    // Nothing closed yet: the open declaration's month, the only one another
    // may be added to; with none, the month that ended last. Either is a
    // competence the rules take, so the dialog never starts without a month.
    const QVariant open = db.scalar(
        QStringLiteral("select max(dcmCompet) from DclMensal where dcmSituacao = '%1' and ")
            .arg(Situacao::Aberta) +
        DeclarantWhere(inscMun));
    const int c = open.isNull() ? CompetAnterior(AnoMes(Clock::today())) : open.toInt();
    inicio.ano = c / 100;
    inicio.mes = c % 100;
    inicio.ultimoAno = std::max(inicio.ultimoAno, inicio.ano);
    return inicio;
}

bool CompetenciaTemEscrituracao(Database& db, int inscMun, int compet) {
    return db.count(QStringLiteral("select count(*) from Escrit where ") +
                    CompetWhere(inscMun, compet)) > 0;
}

bool PlanoDeContasLimpo(Database& db, int inscMun, const DeclarationKey* declaracao) {
    const auto dirty = [&](const QString& table, const QString& a, const QString& b,
                           const QString& where) {
        return db.count(QStringLiteral("select count(*) from %1 where %2 and (%3 or %4)")
                            .arg(table, where, TextoALimparSql(a), TextoALimparSql(b)),
                        TextoALimparBinds() + TextoALimparBinds()) > 0;
    };
    if (dirty(QStringLiteral("CtaServ"), QStringLiteral("ctaDesc"), QStringLiteral("ctaCod"),
              DeclarantWhere(inscMun)))
        return false;
    return !declaracao || !dirty(QStringLiteral("MovCtaServ"), QStringLiteral("mcsCodCta"),
                                 QStringLiteral("mcsNomeConta"), declaracao->condition());
}

void IncluiObraGeral(Database& db, const DeclarationKey& key, const QString& semMovimento) {
    const BookkeepingKey geral{key.inscMun, key.compet, key.seq, TipoEsc::CCiv, 0};
    // The key, and 0 in every number column the key does not use.
    const auto insert = [&](const QString& table, const QVariantMap& extra) {
        QVariantMap row;
        for (const ColumnDef& c : FindTable(table)->columns)
            if (c.type == ColType::Numeric || c.type == ColType::Integer ||
                c.type == ColType::SmallInt)
                row.insert(QLatin1String(c.name), 0);
        row.insert(QStringLiteral("ctrInscMun"), geral.inscMun);
        row.insert(QStringLiteral("dcmCompet"), geral.compet);
        row.insert(QStringLiteral("dcmSeq"), geral.seq);
        row.insert(QStringLiteral("escTipoEsc"), geral.tipoEsc);
        row.insert(QStringLiteral("escNumSubDecl"), geral.subDecl);
        row.insert(extra);
        QStringList cols, marks;
        QVariantList binds;
        for (auto it = row.begin(); it != row.end(); ++it) {
            cols << it.key();
            marks << QStringLiteral("?");
            binds << it.value();
        }
        db.exec(QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                binds);
    };
    if (db.count(QStringLiteral("select count(*) from Escrit where ") + geral.condition()) == 0)
        insert(QStringLiteral("Escrit"), {{QStringLiteral("escSituacao"), QStringLiteral("A")},
                                          {QStringLiteral("escSemMovimento"), semMovimento}});
    if (db.count(QStringLiteral("select count(*) from CCivObra where ") + geral.condition()) > 0)
        return;
    QVariantMap row{{QStringLiteral("obrEnd"), QStringLiteral(" ")},
                    {QStringLiteral("obrPrimDecl"), QStringLiteral("V")},
                    {QStringLiteral("obrMatricula"), QStringLiteral("0")},
                    {QStringLiteral("obrIdentMatricula"), QStringLiteral("I")},
                    {QStringLiteral("obrTipoDed"), QStringLiteral("0")}};
    for (const char* flag : {"obrConc", "obrSemServPrest", "obrSemTomRet", "obrSemOutTom"})
        row.insert(QLatin1String(flag), QStringLiteral("F"));
    insert(QStringLiteral("CCivObra"), row);
}

int VerificaNovaDeclaracao(Database& db, const PedidoNovaDeclaracao& pedido) {
    return Verifica(db, pedido).seq;
}

NovaDeclaracao IncluiNovaDeclaracao(Database& db, Interaction& ui,
                                    const PedidoNovaDeclaracao& pedido) {
    using R = NovaDeclaracao::Resultado;
    NovaDeclaracao result;
    Plano plano;
    try {
        plano = Verifica(db, pedido);
    } catch (const Rejection& r) {
        ui.error(r.message());
        return result;
    }
    const DeclarationKey key{pedido.inscMun, pedido.compet(), plano.seq};
    result.key = key;
    // A rectifying declaration is never opened without movement.
    result.semMovimento = pedido.semMovimento && !pedido.retificadora;
    const std::vector<BookkeepingKey> existing = Escrituracoes(db, key);
    struct Busy {
        Interaction& ui;
        explicit Busy(Interaction& u) : ui(u) { ui.busy(true); }
        ~Busy() { ui.busy(false); }
    };
    try {
        Busy busy(ui);
        Transaction tx(db);
        Criacao criacao(db, ui, key.inscMun, key.compet, key.seq, result.semMovimento);
        if (pedido.retificadora) {
            criacao.retifica();
        } else {
            if (plano.nova) criacao.insereDclMensal();
            if (plano.grupoTipos) {
                criacao.criaEscrituracao(plano.tipo);
            } else {
                for (int t : TiposHabilitados(db, key.inscMun)) criacao.criaEscrituracao(t);
            }
        }
        if (criacao.cancelada()) {
            result.resultado = R::Cancelada;
            return result;  // the guard rolls everything back
        }
        tx.commit();
    } catch (const Rejection& r) {
        if (pedido.retificadora && plano.nova) LimpaRetificadora(db, key);
        ui.error(r.message());
        result.resultado = R::Falhou;
        return result;
    } catch (const DbError&) {
        if (pedido.retificadora && plano.nova) LimpaRetificadora(db, key);
        ui.error(QString::fromUtf8(kErroInclusao));
        result.resultado = R::Falhou;
        return result;
    }
    result.resultado = R::Incluida;
    ui.inform(QStringLiteral("Declaração incluída."));
    Calcula(db, ui, key, existing);
    return result;
}

}  // namespace vardo
