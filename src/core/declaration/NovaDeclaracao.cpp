/*
 * Checks and creates a new monthly declaration, or a new bookkeeping added to an open one, for a
 * declarant and competence. Verifica runs the rules against the database in a fixed order and
 * either throws a Rejection or returns a plan: the type to use, the sequence number, whether a new
 * declaration row is needed, and whether the competence already has bookkeepings.
 * IncluiNovaDeclaracao hands that plan to ConstroiDeclaracao inside one transaction. After the
 * commit, it calculates only the bookkeepings the declaration did not have before. The
 * construction-works helpers write Escrit and CCivObra rows through InsereLinha.
 */
#include "declaration/NovaDeclaracao.h"

#include "Clock.h"
#include "Interaction.h"
#include "Rejection.h"
#include "calc/CalculaEscrituracao.h"
#include "db/Database.h"
#include "db/TableDef.h"
#include "declaration/ConstroiDeclaracao.h"
#include "declaration/Preparacao.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "model/Reopen.h"
#include "rules/Competencia.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/ServPrestRules.h"
#include "rules/Validacoes.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vardo {

// Unlike the messages in the anonymous namespace below, this one has external linkage; Verifica
// also shows it when the declarant has no enabled type.
const char* const kSemTiposHabilitados =
    "Antes de criar uma escrituração, você deve definir quais os tipos que irá utilizar. Isto é "
    "feito no cadastro do declarante, pasta \"Tipo de escrituração\".";

namespace {

// Used twice in Verifica: when the newest bookkeeping of the type is already closed, and when the
// newest declaration of the competence is closed. In both cases only a rectifying request may go
// on.
const char* const kJaEntregue =
    "A declaração da competência informada já foi entregue. Só é permitido incluir declarações "
    "retificadoras para esta competência.";
// Shown only for a DbError; a Rejection during construction shows its own message instead.
const char* const kErroInclusao =
    "Ocorreu um erro ao tentar incluir uma nova declaração! Inclusão cancelada.";

// Every text comparison of a stored flag or situation goes through this, so blanks around the
// stored value do not break equality.
QString Trimmed(const QVariant& v) {
    return v.toString().trimmed();
}

// The first failing check wins, because Rejeitar does not return: later lines such as
// tipos.front() rely on the earlier checks having passed. Reads only; nothing is written here.
PlanoNovaDeclaracao Verifica(Database& db, const PedidoNovaDeclaracao& p) {
    const int insc = p.inscMun;
    const int c = p.compet();
    if (db.count(QStringLiteral("select count(*) from CadContrib where ") + DeclarantWhere(insc)) ==
        0)
        Rejeitar(QStringLiteral("A inscrição municipal %1 não está cadastrada.")
                     .arg(FormatFloat(QStringLiteral("000000'-'0'-'0"), insc)));
    // TiposHabilitados returns types in ascending order, so front() is the lowest enabled type.
    const std::vector<int> tipos = TiposHabilitados(db, insc);
    if (tipos.empty()) Rejeitar(QString::fromUtf8(kSemTiposHabilitados));
    const auto usa = [&](int t) { return std::find(tipos.begin(), tipos.end(), t) != tipos.end(); };
    PlanoNovaDeclaracao plano;
    // tipoEsc 0 means "the first enabled type": with types {3, 7} enabled and 0 asked, the plan
    // uses 3. With 5 asked, it is rejected, and the message names the requested 5.
    plano.tipo = p.tipoEsc == 0 ? tipos.front() : p.tipoEsc;
    if (!usa(plano.tipo))
        Rejeitar(QStringLiteral("O tipo de escrituração %1 não está habilitado no cadastro do "
                                "declarante.")
                     .arg(p.tipoEsc));
    const int t = plano.tipo;
    const bool ret = p.retificadora;

    // The year is checked first, so a request with neither year nor month reports only the missing
    // year.
    if (p.ano == 0) Rejeitar(QStringLiteral("O ano de competência deve ser informado."));
    // A month outside the year would be stored as a competence such as 202400,
    // which no later month follows in order.
    if (p.mes == 0) Rejeitar(QStringLiteral("O mês de competência deve ser informado."));
    if (p.mes < 1 || p.mes > 12)
        Rejeitar(QStringLiteral("Mês de competência inválido: %1. Informe um mês de 1 a 12.")
                     .arg(p.mes));
    // July 2004 is the first competence accepted: 2004/06 is rejected and 2004/07 passes.
    if (p.ano <= 2003 || (p.ano == 2004 && p.mes <= 6))
        Rejeitar(QStringLiteral(
            "Não são aceitas declarações para competências anteriores a julho/2004."));
    const QDate hoje = Clock::today();
    // Only years are compared: in 2025, any month of 2020 passes and any month of 2019 is
    // rejected.
    if (p.ano < hoje.year() - 5)
        Rejeitar(QStringLiteral(
            "Não são aceitas declarações para competências anteriores a cinco anos"));
    // The current month itself is accepted. With today in March 2025, 202503 passes and 202504 is
    // rejected.
    if (c > AnoMes(hoje))
        Rejeitar(QStringLiteral("Não são aceitas declarações para competências posteriores a ") +
                 NomeMes(hoje.month()) + QLatin1Char('/') + QString::number(hoje.year()));
    // These two checks look at every type enabled for the declarant, not only the chosen one. A
    // declarant with Simples Nacional enabled cannot declare 200706 even under another type.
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
    // Only the newest declaration (highest dcmSeq) is read for a rectifying request; its
    // dcmEntregue must be "V", whatever the older ones hold.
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
        // A normal request is blocked by an open or prepared declaration of another competence
        // only; one of the same competence may still receive a new bookkeeping.
        Rejeitar(QStringLiteral(
            "Existe uma declaração aberta do mesmo contribuinte para outra competência. Feche "
            "todas as competências anteriores antes de abrir uma nova."));
    }

    // A null cfgMaxDclPend means no limit. Otherwise the check also applies to rectifying
    // requests: with a limit of 3 and three closed or prepared declarations not yet delivered, the
    // request is rejected because the test is >=.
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
        // Only the first row matters: the newest declaration, its lowest sub-declaration. Open or
        // prepared blocks every request; a closed one blocks only normal requests.
        if (q.next()) {
            const QString sit = Trimmed(q.value(0));
            if (sit == Situacao::Aberta || sit == Situacao::Preparada)
                Rejeitar(QStringLiteral(
                    "Este contribuinte já possui uma declaração aberta para esta escrituração. "
                    "Utilize a declaração existente ou feche-a, antes de incluir uma nova."));
            if (!ret) Rejeitar(QString::fromUtf8(kJaEntregue));
        }
    }

    // Applies only when the declarant already has bookkeepings before c; then the month before c
    // must have at least one. With bookkeepings up to 202401, a request for 202403 fails because
    // 202402 has none. A declarant's first declaration passes.
    if (db.count(QStringLiteral("select count(*) from Escrit where %1 and dcmCompet < %2")
                     .arg(DeclarantWhere(insc))
                     .arg(c)) > 0 &&
        db.count(QStringLiteral("select count(*) from Escrit where ") +
                 CompetWhere(insc, CompetAnterior(c))) == 0)
        Rejeitar(QStringLiteral(
            "A escrituração dever ser feita mês a mês, em ordem cronológica, mesmo na ausência de "
            "movimento em qualquer competência."));

    // Closed or sent construction-works (CCiv) bookkeepings are left out, so they alone do not
    // stop a normal bookkeeping from joining the competence.
    if (!ret && db.count(QStringLiteral("select count(*) from Escrit where %1 and escSituacao in "
                                        "('%3', '%4') and escTipoEsc <> %2")
                             .arg(competWhere)
                             .arg(TipoEsc::CCiv)
                             .arg(Situacao::Fechada, Situacao::Enviada)) > 0)
        Rejeitar(QStringLiteral(
            "As escriturações desta declaração já estão fechadas, e não é possível acrescentar "
            "novas escriturações. Se necessário, crie uma declaração retificadora."));

    {
        // Picks the sequence. With no declaration, a new one gets 0, or 21 if rectifying. If the
        // newest is open or prepared, the bookkeeping joins it, with plano.nova left as the plan's
        // default. If the newest is closed, a rectifying one follows it: newest 0 gives 21, newest
        // 21 gives 22.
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

    // A normal bookkeeping may not go before any existing one, while a rectifying one needs some
    // bookkeeping at c or later to rectify.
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
    // Once any closed or sent declaration of the declarant has dcmDesenqME "V", the MicEmp type is
    // refused for every later request.
    if (t == TipoEsc::MicEmp &&
        db.count(QStringLiteral("select count(*) from DclMensal where %1 and dcmSituacao in "
                                "('%2', '%3') and dcmDesenqME = 'V'")
                     .arg(DeclarantWhere(insc))
                     .arg(Situacao::Fechada, Situacao::Enviada)) > 0)
        Rejeitar(QStringLiteral(
            "Este contribuinte teve sua microempresa desenquadrada em uma competência anterior, e "
            "não pode mais incluí-la na declaração do VARDO."));
    // Called without a declaration, so only the declarant's CtaServ rows are checked here.
    if (t == TipoEsc::RegEsp && !PlanoDeContasLimpo(db, insc))
        Rejeitar(QStringLiteral("A inscrição apresenta problemas no plano de contas.") +
                 QLatin1Char('\n') +
                 QStringLiteral("Verifique o plano de contas antes de incluir nova declaração."));

    // Only normal requests for a competence that already has bookkeepings are marked, for
    // ConstroiDeclaracao to use.
    plano.grupoTipos = !ret && CompetenciaTemEscrituracao(db, insc, c);
    return plano;
}

// A new rectifying declaration that failed half-way must not leave documents
// behind under its number, whatever the engine kept. (An open one it was
// added to keeps its rows.)
void LimpaRetificadora(Database& db, const DeclarationKey& key) {
    // Cleans up only when no transaction is active. In IncluiNovaDeclaracao the guard has already
    // been destroyed when its catch blocks run, so the cleanup opens its own transaction there.
    if (db.inTransaction()) return;
    try {
        Transaction tx(db);
        // Removes the document tables first and the Escrit rows last, all limited to this
        // declaration's key.
        for (const char* table : {"ServPrest", "ServTom", "Escrit"})
            db.exec(QStringLiteral("delete from %1 where ").arg(QLatin1String(table)) +
                    key.condition());
        // A failing cleanup is swallowed by the empty catch, so the caller still reports the
        // original failure to the user.
        tx.commit();
    } catch (const DbError&) {
    }
}

// The bookkeepings of a declaration, in type and sub-declaration order.
std::vector<BookkeepingKey> Escrituracoes(Database& db, const DeclarationKey& key) {
    std::vector<BookkeepingKey> keys;
    QSqlQuery q = db.exec(QStringLiteral("select escTipoEsc, escNumSubDecl from Escrit where ") +
                          key.condition() + QStringLiteral(" order by escTipoEsc, escNumSubDecl"));
    // Each key takes inscMun, compet and seq from the declaration, so only type and
    // sub-declaration come from the row.
    while (q.next())
        keys.push_back({key.inscMun, key.compet, key.seq, q.value(0).toInt(), q.value(1).toInt()});
    return keys;
}

// Each new bookkeeping calculated (those the declaration already had keep
// their figures and state: a prepared one is not reopened by this); the
// declaration stays whatever this finds.
void Calcula(Database& db, Interaction& ui, const DeclarationKey& key,
             const std::vector<BookkeepingKey>& existing) {
    // Runs after IncluiNovaDeclaracao has committed, so a calculation failure is shown as a
    // warning and never undoes the inclusion; the loop stops at the first failure.
    try {
        for (const BookkeepingKey& k : Escrituracoes(db, key)) {
            // A bookkeeping counts as old when type and sub-declaration match one read before
            // construction; only new ones are calculated.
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

// Reads the flag columns of types 1 to 20 in one query. A type is enabled when its trimmed value
// is "V"; the result is ascending and empty if the declarant row is missing.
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

// Suggests the dialog's starting year, month and year range. primeiroAno comes from the earliest
// sent bookkeeping and stays as it is when there is none.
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
        // The month after the newest closed, sent or prepared competence: 202412 gives 2025/1, and
        // 202405 gives 2024/6. ultimoAno is raised so the suggested year stays within range.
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

// A table is dirty when any of its rows has a value TextoALimparSql matches in either column.
// Binds are doubled because that test appears twice. A null declaracao skips the MovCtaServ check.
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

namespace {
// A row of a bookkeeping: its key, the given columns and, `zerada`, 0 in
// every number column the key does not use.
void InsereLinha(Database& db, const QString& table, const BookkeepingKey& key,
                 const QVariantMap& extra, bool zerada = true) {
    // Zeros go in first and the key next, so the key overrides a zeroed key column and `extra`
    // overrides both.
    QVariantMap row;
    for (const ColumnDef& c : FindTable(table)->columns)
        if (zerada && (c.type == ColType::Numeric || c.type == ColType::Integer ||
                       c.type == ColType::SmallInt))
            row.insert(QLatin1String(c.name), 0);
    row.insert(QStringLiteral("ctrInscMun"), key.inscMun);
    row.insert(QStringLiteral("dcmCompet"), key.compet);
    row.insert(QStringLiteral("dcmSeq"), key.seq);
    row.insert(QStringLiteral("escTipoEsc"), key.tipoEsc);
    row.insert(QStringLiteral("escNumSubDecl"), key.subDecl);
    row.insert(extra);
    QStringList cols, marks;
    QVariantList binds;
    // QVariantMap iterates in key order, and columns, placeholders and binds are filled in the
    // same pass, so each value lines up with its column.
    for (auto it = row.begin(); it != row.end(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        binds << it.value();
    }
    db.exec(QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            binds);
}

// A work's row as it starts: nothing finished, no box ticked, no expense.
QVariantMap ObraNova(const QString& tipoDed) {
    // The expense and flag columns are set explicitly because IncluiObraNaDeclaracao inserts with
    // `zerada` off.
    QVariantMap row{{QStringLiteral("obrTipoDed"), tipoDed}};
    for (const char* expense : {"obrSalAdic", "obrEncSoc", "obrLocEqp", "obrOutDesp"})
        row.insert(QLatin1String(expense), 0.0);
    for (const char* flag : {"obrConc", "obrSemServPrest", "obrSemTomRet", "obrSemOutTom"})
        row.insert(QLatin1String(flag), QStringLiteral("F"));
    return row;
}
}  // namespace

// Safe to repeat: the sub-declaration 0 Escrit row and its CCivObra row are each inserted only
// when missing, so a general work already present is left untouched.
void IncluiObraGeral(Database& db, const DeclarationKey& key, const QString& semMovimento) {
    const BookkeepingKey geral{key.inscMun, key.compet, key.seq, TipoEsc::CCiv, 0};
    if (db.count(QStringLiteral("select count(*) from Escrit where ") + geral.condition()) == 0)
        InsereLinha(db, QStringLiteral("Escrit"), geral,
                          {{QStringLiteral("escSituacao"), QString(Situacao::Aberta)},
                           {QStringLiteral("escSemMovimento"), semMovimento}});
    if (db.count(QStringLiteral("select count(*) from CCivObra where ") + geral.condition()) > 0)
        return;
    QVariantMap row = ObraNova(QStringLiteral("0"));
    row.insert({{QStringLiteral("obrEnd"), QStringLiteral(" ")},
                {QStringLiteral("obrPrimDecl"), QStringLiteral("V")},
                {QStringLiteral("obrMatricula"), QStringLiteral("0")},
                {QStringLiteral("obrIdentMatricula"), QStringLiteral("I")}});
    InsereLinha(db, QStringLiteral("CCivObra"), geral, row);
}

// Unlike IncluiObraGeral, nothing is checked first: both rows are inserted for obra.numero. With
// `zerada` off, number columns absent from the row are not written by this insert.
void IncluiObraNaDeclaracao(Database& db, const DeclarationKey& key, const NovaObra& obra,
                            const QString& semMovimento) {
    const BookkeepingKey k{key.inscMun, key.compet, key.seq, TipoEsc::CCiv, obra.numero};
    InsereLinha(db, QStringLiteral("Escrit"), k,
                      {{QStringLiteral("escSituacao"), QString(Situacao::Aberta)},
                       {QStringLiteral("escSemMovimento"), semMovimento}});
    QVariantMap row = ObraNova(QStringLiteral("C"));
    row.insert({{QStringLiteral("obrEnd"), obra.endereco},
                {QStringLiteral("obrMatricula"), obra.matricula},
                {QStringLiteral("obrPrimDecl"), QStringLiteral("V")},
                {QStringLiteral("obrIdentMatricula"), obra.identMatricula}});
    InsereLinha(db, QStringLiteral("CCivObra"), k, row, false);
}

// Runs the same checks as IncluiNovaDeclaracao but returns only the sequence; a Rejection reaches
// the caller.
int VerificaNovaDeclaracao(Database& db, const PedidoNovaDeclaracao& pedido) {
    return Verifica(db, pedido).seq;
}

// The result's resultado is not set when Verifica rejects, so the early return below keeps its
// default. Otherwise it is Cancelada, Falhou or Incluida.
NovaDeclaracao IncluiNovaDeclaracao(Database& db, Interaction& ui,
                                    const PedidoNovaDeclaracao& pedido) {
    using R = NovaDeclaracao::Resultado;
    NovaDeclaracao result;
    PlanoNovaDeclaracao plano;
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
    // Read before construction, so Calcula can tell the bookkeepings this inclusion added from
    // those already in an open declaration.
    const std::vector<BookkeepingKey> existing = Escrituracoes(db, key);
    // Clears the busy state on every exit from the try block, including the cancel return and
    // thrown errors.
    struct Busy {
        Interaction& ui;
        explicit Busy(Interaction& u) : ui(u) { ui.busy(true); }
        ~Busy() { ui.busy(false); }
    };
    try {
        Busy busy(ui);
        Transaction tx(db);
        if (!ConstroiDeclaracao(db, ui, key, plano, pedido.retificadora, result.semMovimento)) {
            result.resultado = R::Cancelada;
            return result;  // the guard rolls everything back
        }
        tx.commit();
    } catch (const Rejection& r) {
        // Cleanup only when a new rectifying declaration was planned; a bookkeeping added to an
        // existing open declaration keeps its rows.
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
    // Calculation comes after the commit and the message, outside any transaction, so its errors
    // cannot undo the inclusion.
    Calcula(db, ui, key, existing);
    return result;
}

}  // namespace vardo
