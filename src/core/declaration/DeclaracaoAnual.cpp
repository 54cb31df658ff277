/*
 * Creates, opens and closes annual declarations. CriaDeclaracaoAnual inserts the DclAnual row
 * under the next sequence of its base year, plus twelve InfEcoFin month rows, in one transaction;
 * NovaDeclaracaoAnual asks for the year first. Opening an editable declaration copies the register
 * tables into their *Anual snapshot tables. It then opens one Dataset per table, each with the
 * rules of its first entry frame. FechaDeclaracaoAnual checks the required fields and the purpose
 * against the year's other closed declarations, then sets the state to Preparada.
 */
#include "declaration/DeclaracaoAnual.h"

#include "Clock.h"
#include "Interaction.h"
#include "Rejection.h"
#include "db/Dataset.h"
#include "db/TableDef.h"
#include "entry/FramesAnual.h"
#include "entry/RulesRegistry.h"
#include "rules/DclAnualRules.h"
#include "rules/FieldHandlers.h"
#include "rules/ListaDeErros.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QStringList>

namespace vardo {

// Declared outside the anonymous namespace, so these have external linkage.
const char* const kAnualAberta =
    "Você deve fechar a declaração anual que está aberta, antes de incluir uma nova.";
const char* const kPerguntaFechamentoAnual =
    "Atenção!  O fechamento encerra de forma definitiva a Declaração Fiscal Anual, e qualquer "
    "alteração só poderá ser feita por meio de uma declaração retificadora.";

namespace {

// Shown when a rectifying declaration is closed while no other declaration of the same year is
// Preparada, Enviada or Fechada.
const char* const kRetificadoraSemFechada =
    "Não é possível fechar uma declaração anual para finalidade \"Retificadora\" se não houver "
    "outra declaração com o mesmo ano base e finalidade \"Normal\" ou \"Baixa\".\r\n"
    "Para fechar esta declaração, selecione outra finalidade.";
// Shown when a normal or final declaration is closed while another of the same year is already
// closed.
const char* const kNormalComFechada =
    "Não é possível fechar uma declaração anual para finalidade normal ou baixa com um mesmo ano "
    "base de uma declaração já fechada.\r"
    "Para fechar esta declaração, selecione uma outra finalidade.";

// The snapshot tables, the register table each copies and the column that
// names a person in both (none for the declarant's own row).
struct Foto {
    // Snapshot table the rows are copied into.
    const char* anual;
    // Register table read from, filtered by ctrInscMun.
    const char* cadastro;
    // When null, the snapshot delete removes all of the key's rows instead of only those of people
    // still registered.
    const char* pessoa;
};
constexpr Foto kFotos[] = {{"CadContribAnual", "CadContrib", nullptr},
                           {"QuadSocAnual", "QuadSoc", "qscCNPJCPF"},
                           {"RepresOrgFazAnual", "RepresOrgFaz", "repCPF"},
                           {"ContRespAnual", "ContResp", "ctdCNPJCPF"}};

// One annual declaration is open at a time: told when the declarant has one.
bool RecusaAnualAberta(Database& db, Interaction& ui, int inscMun) {
    // Counts open declarations of any base year, not only the one being created.
    QSqlQuery aberta = db.exec(QStringLiteral("select count(*) from DclAnual where ctrInscMun = "
                                              "%1 and dcaSituacao = '%2'")
                                   .arg(inscMun)
                                   .arg(Situacao::Aberta));
    // No row or a zero count means there is nothing to refuse.
    if (!aberta.next() || aberta.value(0).toInt() == 0) return false;
    ui.error(QString::fromUtf8(kAnualAberta));
    return true;
}

// Matches case-insensitively. The snapshot insert supplies these three key columns itself, so
// TiraFotoCadastro drops them from the copied list.
bool ChaveAnual(const char* column) {
    for (const char* k : {"ctrInscMun", "dcaAnoBase", "dcaSeq"})
        if (qstricmp(column, k) == 0) return true;
    return false;
}

}  // namespace

// Builds the where clause used by every statement on a single annual declaration.
QString DeclaracaoAnualKey::condition() const {
    return QStringLiteral("ctrInscMun = %1 and dcaAnoBase = %2 and dcaSeq = %3")
        .arg(inscMun)
        .arg(anoBase)
        .arg(seq);
}

QString SituacaoDeclaracaoAnual(Database& db, const DeclaracaoAnualKey& key) {
    QSqlQuery q =
        db.exec(QStringLiteral("select dcaSituacao from DclAnual where ") + key.condition());
    // An empty string when there is no row; callers take empty to mean the declaration does not
    // exist.
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

std::optional<DeclaracaoAnualKey> CriaDeclaracaoAnual(Database& db, Interaction& ui, int inscMun,
                                                      int anoBase) {
    Transaction tx(db);
    if (RecusaAnualAberta(db, ui, inscMun)) return std::nullopt;
    // Base years up to 2002 are refused: 2002 is rejected and 2003 is accepted.
    if (anoBase <= 2002) {
        ui.error(QString::fromUtf8(kAnoIncorreto));
        return std::nullopt;
    }
    QSqlQuery n = db.exec(
        QStringLiteral("select count(*) from DclAnual where ctrInscMun = %1 and dcaAnoBase = %2")
            .arg(inscMun)
            .arg(anoBase));
    // The sequence is the count of existing declarations for that year, so the first gets 0 and
    // the second gets 1.
    const DeclaracaoAnualKey key{inscMun, anoBase, n.next() ? n.value(0).toInt() : 0};
    // dcaExerc takes the current year from Clock; the new row starts open, with both flags 'F'.
    db.exec(QStringLiteral("insert into DclAnual (ctrInscMun, dcaAnoBase, dcaSeq, dcaExerc, "
                           "dcaSituacao, dcaEntregue, dcaEmpInativa) values (%1, %2, %3, %4, "
                           "'%5', 'F', 'F')")
                .arg(inscMun)
                .arg(anoBase)
                .arg(key.seq)
                .arg(Clock::today().year())
                .arg(Situacao::Aberta));
    // Rows left by a declaration of the same key deleted in older data
    // would stand in the way: the months are the new declaration's.
    db.exec(QStringLiteral("delete from InfEcoFin where ") + key.condition());
    // Prepared once and run for months 1 to 12.
    QSqlQuery mes = db.prepare(QStringLiteral(
        "insert into InfEcoFin (ctrInscMun, dcaAnoBase, dcaSeq, iefMes) values (?, ?, ?, ?)"));
    for (int m = 1; m <= 12; ++m) Database::run(mes, {inscMun, anoBase, key.seq, m});
    tx.commit();
    return key;
}

std::optional<DeclaracaoAnualKey> NovaDeclaracaoAnual(Database& db, Interaction& ui, int inscMun) {
    // Checked before asking, so nobody is asked for a year while one is already open.
    if (RecusaAnualAberta(db, ui, inscMun)) return std::nullopt;
    for (;;) {
        const std::optional<QString> resposta = ui.askText(QStringLiteral("Ano Base (ex.2003):"));
        if (!resposta) return std::nullopt;
        // A Rejection shows its message and asks again. A year refused inside CriaDeclaracaoAnual
        // returns nullopt after its message, which ends the loop.
        try {
            return CriaDeclaracaoAnual(db, ui, inscMun, AnoDeclaracaoAnual(*resposta));
        } catch (const Rejection& r) {
            ui.error(r.message());
        }
    }
}

// Copies each register table's current rows for the declarant into its snapshot table under the
// declaration's key, all in one transaction.
void TiraFotoCadastro(Database& db, const DeclaracaoAnualKey& key) {
    Transaction tx(db);
    for (const Foto& foto : kFotos) {
        const TableDef* anual = FindTable(QLatin1String(foto.anual));
        QStringList colunas;
        // The column list comes from the snapshot table's definition, so each of those columns
        // must also exist in the register table.
        for (const ColumnDef& c : anual->columns)
            if (!ChaveAnual(c.name)) colunas << QLatin1String(c.name);
        const QString lista = colunas.join(QStringLiteral(", "));
        const QString doCadastro = QStringLiteral(" from %1 where ctrInscMun = %2")
                                       .arg(QLatin1String(foto.cadastro))
                                       .arg(key.inscMun);
        // The person's snapshot row gives way to the register's; the rows of
        // people no longer registered stay as they were.
        QString apaga = QStringLiteral("delete from %1 where ").arg(QLatin1String(foto.anual)) +
                        key.condition();
        // Only the people's tables narrow the delete to people still in the register.
        if (foto.pessoa)
            apaga += QStringLiteral(" and %1 in (select %1").arg(QLatin1String(foto.pessoa)) +
                     doCadastro + QLatin1Char(')');
        db.exec(apaga);
        // ctrInscMun comes from the register row, while the base year and sequence are written as
        // constants of the key.
        db.exec(QStringLiteral("insert into %1 (ctrInscMun, dcaAnoBase, dcaSeq, %2) select "
                               "ctrInscMun, %3, %4, %2")
                    .arg(QLatin1String(foto.anual), lista)
                    .arg(key.anoBase)
                    .arg(key.seq) +
                doCadastro);
    }
    tx.commit();
}

// Returns false only when the confirmation is declined; otherwise it rejects, throws or returns
// true after setting Preparada.
bool FechaDeclaracaoAnual(Database& db, Interaction& ui, const DeclaracaoAnualKey& key) {
    // Nothing to ask about a declaration that is not there or no longer open.
    const QString situacao = SituacaoDeclaracaoAnual(db, key);
    if (situacao.isEmpty()) Rejeitar(QStringLiteral("Declaração anual inexistente."));
    if (!DeclaracaoAnualEditavel(situacao))
        Rejeitar(QStringLiteral("Somente uma declaração anual aberta pode ser fechada."));
    if (!ui.confirm(QString::fromUtf8(kPerguntaFechamentoAnual))) return false;
    const TableDef* tabela = FindTable(QStringLiteral("DclAnual"));
    // Gives the column's position in the DclAnual definition, or -1, so a ColumnRejection can
    // point at the field.
    auto indice = [&](const char* column) {
        for (size_t i = 0; i < tabela->columns.size(); ++i)
            if (qstricmp(tabela->columns[i].name, column) == 0) return int(i);
        return -1;
    };
    QSqlQuery q = db.exec(QStringLiteral("select dcaFinalidade, dcaEnquadContr, dcaBaseCalc, "
                                         "dcaPerIni, dcaPerFin from DclAnual where ") +
                          key.condition());
    if (!q.next()) Rejeitar(QStringLiteral("Declaração anual inexistente."));
    // Kept in the same order as the select columns, so i indexes both the query and this table.
    const std::pair<const char*, const char*> exigidos[] = {
        {"dcaFinalidade", "Finalidade"},
        {"dcaEnquadContr", "Enquadramento do declarante"},
        {"dcaBaseCalc", "Base de cálculo do imposto"},
        {"dcaPerIni", "Periodo Declarado"},
        {"dcaPerFin", "Periodo Declarado"}};
    // A null or blank value is rejected with the field's label; both period columns share the
    // label "Periodo Declarado".
    for (int i = 0; i < 5; ++i)
        if (q.value(i).isNull() || q.value(i).toString().trimmed().isEmpty())
            throw ColumnRejection(
                NaoInformado(
                    QStringLiteral("Campo \"%1\"").arg(QString::fromUtf8(exigidos[i].second))),
                indice(exigidos[i].first));
    const int finalidade = q.value(0).toInt();
    // A declaration sent (or closed in older data) is as closed as one
    // waiting to be sent: a rectifying declaration needs one of them, and
    // a normal or final one may not follow one.
    QSqlQuery fechadas = db.exec(
        QStringLiteral("select count(*) from DclAnual where ctrInscMun = %1 and dcaAnoBase = %2 "
                       "and dcaSeq <> %3 and dcaSituacao in ('%4', '%5', '%6')")
            .arg(key.inscMun)
            .arg(key.anoBase)
            .arg(key.seq)
            .arg(Situacao::Preparada, Situacao::Enviada, Situacao::Fechada));
    const bool haFechada = fechadas.next() && fechadas.value(0).toInt() > 0;
    // For example, if a declaration of the same year is already Preparada, only a Retificadora may
    // close; with none closed, a Retificadora may not.
    if (!haFechada && finalidade == FinalidadeAnual::Retificadora)
        throw ColumnRejection(QString::fromUtf8(kRetificadoraSemFechada), indice("dcaFinalidade"));
    if (haFechada && finalidade != FinalidadeAnual::Retificadora)
        throw ColumnRejection(QString::fromUtf8(kNormalComFechada), indice("dcaFinalidade"));
    // Closing only moves the state to Preparada; nothing else in the row changes.
    db.exec(
        QStringLiteral("update DclAnual set dcaSituacao = '%1' where ").arg(Situacao::Preparada) +
        key.condition());
    return true;
}

DeclaracaoAnual::DeclaracaoAnual(Database& db, Interaction& ui) : m_db(db), m_ui(ui) {}

// The datasets are released before the rules attached to them.
DeclaracaoAnual::~DeclaracaoAnual() {
    m_tabelas.clear();
    m_rules.clear();
}

void DeclaracaoAnual::abre(const DeclaracaoAnualKey& key) {
    // Runs before the existence check, so rejecting an unknown key leaves nothing open.
    fecha();
    const QString situacao = SituacaoDeclaracaoAnual(m_db, key);
    if (situacao.isEmpty()) Rejeitar(QStringLiteral("Declaração anual inexistente."));
    m_key = key;
    // The snapshot is only refreshed while the declaration is editable, so a closed declaration
    // keeps what it recorded.
    if (DeclaracaoAnualEditavel(situacao)) TiraFotoCadastro(m_db, key);
    // One dataset per table, with the rules of the first frame over it:
    // the forms of the declaration's row share it.
    for (const char* table : {"DclAnual", "InfEcoFin", "CadContribAnual", "QuadSocAnual",
                              "RepresOrgFazAnual", "ContRespAnual"}) {
        // def is dereferenced below, so every table listed must have a frame in AnnualFrames.
        const EntryFrameDef* def = nullptr;
        for (const EntryFrameDef& d : AnnualFrames())
            if (qstricmp(d.table, table) == 0) {
                def = &d;
                break;
            }
        auto ds = std::make_unique<Dataset>(m_db, QLatin1String(table));
        m_rules.push_back(AttachFrameRules(*def, *ds, m_ui, key.frames()));
        m_tabelas.push_back(std::move(ds));
    }
    // The snapshot shows its numbers as the register does.
    Dataset& cadastro = dados(QStringLiteral("CadContribAnual"));
    // Only a display function is given (the first part is empty), so values are shown formatted
    // but stored as they are.
    cadastro.setFieldHandler(QStringLiteral("ctrCNPJCPF"),
                             {{}, [](const QVariant& v, bool) { return CNPJCPFGetText(v); }});
    cadastro.setFieldHandler(QStringLiteral("ctrInscMun"),
                             {{}, [](const QVariant& v, bool) { return InscMunGetText(v); }});
    cadastro.setFieldHandler(QStringLiteral("ctrEndCEP"),
                             {{}, [](const QVariant& v, bool) { return CEPGetText(v); }});
    // The datasets are opened only after the handlers are set.
    for (auto& ds : m_tabelas) ds->open();
    m_aberta = true;
}

void DeclaracaoAnual::fecha() {
    for (auto& ds : m_tabelas) ds->close();
    m_tabelas.clear();
    m_rules.clear();
    m_aberta = false;
}

bool DeclaracaoAnual::editavel() const {
    if (!m_aberta) return false;
    // m_tabelas[0] is DclAnual, the first table in the list abre iterates.
    return DeclaracaoAnualEditavel(m_tabelas[0]->value(QStringLiteral("dcaSituacao")).toString());
}

// Matches table names case-insensitively; an unknown name throws std::invalid_argument.
Dataset& DeclaracaoAnual::dados(const QString& table) {
    for (auto& ds : m_tabelas)
        if (table.compare(QLatin1String(ds->table().name), Qt::CaseInsensitive) == 0) return *ds;
    throw std::invalid_argument("annual declaration has no table " + table.toStdString());
}

void DeclaracaoAnual::grava() {
    // Posts pending edits in the declaration and revenue datasets only; edits in the other
    // datasets are not posted here.
    for (Dataset* ds : {&declaracao(), &receitas()})
        if (ds->isEditing()) ds->post();
}

}  // namespace vardo
