/*
 * Fills the service chart of accounts (CtaServ) from a fixed-column text file, or by copying
 * another declarant's accounts. ImportaArquivoPlanoDeContas reads each line, checks its
 * registration, code, description and rate, and inserts the accepted lines within one transaction,
 * using a savepoint around each insert. Every refused line goes with its problems to a temporary
 * error list, which ConcluiImportacaoPlano reports and can save to a chosen folder.
 * PesquisaPlanoDeContas checks a source plan and returns it, and CopiaPlanoDeContas adds to the
 * target the source accounts it does not have yet. Andamento keeps progress updates to one per
 * whole percent.
 */
#include "io/ImportaPlanoContas.h"

#include "FolderOps.h"
#include "Interaction.h"
#include "ProgramHome.h"
#include "Rejection.h"
#include "db/Database.h"
#include "db/ListCache.h"
#include "db/TableDef.h"
#include "declaration/NovaDeclaracao.h"
#include "io/ArquivoTexto.h"
#include "model/Reopen.h"
#include "rules/CtaServRules.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlQuery>

namespace vardo {

namespace {

// Each message is written to the error list above the refused line it concerns.
const char* const kCampos =
    "*** A quantidade de campos informados não corresponde ao formato a ser importado";
const char* const kInscInvalida = "*** Inscrição Municipal não é um valor válido";
const char* const kInscNaoCadastrada = "*** Inscrição Municipal não cadastrada";
const char* const kDescInvalida = "*** Descrição contém caracter inválido ou TAB ou aspas";
const char* const kDescLonga = "*** Descrição da conta com mais de %1 caracteres";
const char* const kCodInvalido = "*** Código da conta contém caracter inválido ou TAB ou aspas";
const char* const kAliqNaoNumerica = "*** Alíquota ISS não é um valor numérico válido";
const char* const kAliqInvalida = "*** Percentual da alíquota ISS inválida";
const char* const kContaRepetida = "*** Conta já registrada no plano de contas:";
const char* const kErroGravacao = "*** Erro de gravação no banco de dados(CtaServ): %1";

// The pieces of a line by position, each trimmed: registration 1 to 8, code
// 9 to 33, description 34 to 99, rate 100 to 104; the rest is not read. A
// line has as many fields as it has characters for.
struct CamposDaLinha {
    // How many of the four fields the line reaches: a 50-character line gives 3, so the rate is
    // missing and the line is refused with kCampos.
    int quantos = 0;
    QString insc, cod, desc, aliq;
};

CamposDaLinha Corta(const QString& line) {
    CamposDaLinha c;
    const qsizetype n = line.size();
    // For example, a line of 104 characters gives 4, one of 99 gives 3, and one of 8 gives 1.
    c.quantos = n >= 100 ? 4 : n >= 34 ? 3 : n >= 9 ? 2 : n >= 1 ? 1 : 0;
    // Zero-based offsets: mid(0, 8) covers characters 1 to 8, and a short line just yields shorter
    // or empty pieces.
    c.insc = line.mid(0, 8).trimmed();
    c.cod = line.mid(8, 25).trimmed();
    c.desc = line.mid(33, 66).trimmed();
    c.aliq = line.mid(99, 5).trimmed();
    return c;
}

// The plan of one registration, ordered by account code.
std::vector<ContaDoPlano> LePlano(Database& db, int inscMun) {
    std::vector<ContaDoPlano> contas;
    QSqlQuery q = db.exec(QStringLiteral("select ctaCod, ctaDesc, ctaAliq from CtaServ where "
                                         "ctrInscMun = %1 order by ctaCod")
                              .arg(inscMun));
    while (q.next())
        contas.push_back(
            {inscMun, q.value(0).toString(), q.value(1).toString(), q.value(2).toDouble()});
    return contas;
}

// Prepared once and reused for every insert of a run.
QSqlQuery PreparaInclusao(Database& db) {
    return db.prepare(QStringLiteral(
        "insert into CtaServ (ctrInscMun, ctaCod, ctaDesc, ctaAliq) values (?, ?, ?, ?)"));
}

void Inclui(QSqlQuery& insert, const ContaDoPlano& c) {
    // The bound values follow the column order of the prepared insert.
    Database::run(insert, {c.inscMun, c.cod, c.desc, c.aliq});
}

// The progress of a run, told by whole hundredths: telling every line would
// cost more than storing it.
class Andamento {
public:
    // The progress starts at zero of the total.
    Andamento(Interaction& ui, int total) : m_ui(ui), m_total(total) {
        m_ui.progress({}, 0, total);
    }
    void avanca(int feito) {
        // A whole percentage, computed in 64 bits so that feito*100 cannot overflow. With a total
        // of 250, feito 1 and 2 give 0 and make no call, and feito 3 gives 1 and updates.
        const int agora = m_total > 0 ? int(qint64(feito) * 100 / m_total) : 0;
        if (agora == m_passo) return;
        m_passo = agora;
        // std::max keeps the bar's maximum at least the count done, should more lines be read than
        // were counted.
        m_ui.progress({}, feito, std::max(m_total, feito));
    }

private:
    Interaction& m_ui;
    int m_total;
    // Starting at 0 means the first update happens at 1%.
    int m_passo = 0;
};

}  // namespace

bool DeclaranteCadastrado(Database& db, int inscMun) {
    return db.count(QStringLiteral("select count(*) from CadContrib where ctrInscMun = %1")
                        .arg(inscMun)) > 0;
}

std::optional<std::vector<ContaDoPlano>> PesquisaPlanoDeContas(Database& db, Interaction& ui,
                                                               const QString& texto) {
    // A blank registration is warned about before any query runs.
    if (texto.trimmed().isEmpty()) {
        ui.warn(QStringLiteral("Digite a Inscrição Municipal"));
        return std::nullopt;
    }
    // Only digits are kept and at most nine of them: "12.345-6" gives 123456.
    const int origem = SoNumeros(texto).left(9).toInt();
    std::vector<ContaDoPlano> contas = LePlano(db, origem);
    if (contas.empty()) {
        ui.inform(QStringLiteral("Inscrição Municipal não cadastrada ou sem plano de contas"));
        return std::nullopt;
    }
    // A plan that has problems is refused as a copy source even though it exists.
    if (!PlanoDeContasLimpo(db, origem)) {
        ui.inform(QStringLiteral("O plano de contas da inscrição ") + texto.trimmed() +
                  QStringLiteral(" apresenta problemas.\nVerifique o plano de contas antes de "
                                 "prosseguir."));
        return std::nullopt;
    }
    return contas;
}

int CopiaPlanoDeContas(Database& db, Interaction& ui, int destino, int origem,
                       const ContaIncluida& incluida) {
    // The source plan is read before the transaction and before the target is reopened.
    const std::vector<ContaDoPlano> contas = LePlano(db, origem);
    Transaction t(db);
    ReopenDeclarant(db, ui, destino);
    CodigosDoPlano codigos;
    QSqlQuery insert = PreparaInclusao(db);
    Andamento andamento(ui, int(contas.size()));
    int incluidas = 0, feitas = 0;
    // Each account is taken by value so that its registration can become the target's without
    // touching the list read.
    for (ContaDoPlano c : contas) {
        c.inscMun = destino;
        // An account the declarant already has stays as it is.
        if (codigos.contas(db, destino, c.cod.trimmed()) == 0) {
            Inclui(insert, c);
            ++incluidas;
            if (incluida) incluida(c);
        }
        andamento.avanca(++feitas);
    }
    t.commit();
    // Only the accounts added are counted, not the ones skipped.
    return incluidas;
}

ImportacaoPlano ImportaArquivoPlanoDeContas(Database& db, Interaction& ui, const ListCache& lists,
                                            const ProgramHome& home, const QString& arquivo,
                                            const ContaIncluida& incluida) {
    ImportacaoPlano feita;
    // The temporary list is removed first, so a failed run leaves no list from an earlier one.
    feita.listaDeErros = home.path(QStringLiteral("ArqErrosTemp.txt"));
    QFile::remove(feita.listaDeErros);
    const QString nome = TiraAspas(arquivo);
    const QString naoLido = QStringLiteral("Não foi possível ler o arquivo \"") + nome +
                            QStringLiteral("\".\nVerifique se está correto.");
    LinhasDeArquivo linhas(nome);
    if (!linhas.aberto()) Rejeitar(naoLido);
    GravadorDeLinhas erros;
    if (!erros.abre(feita.listaDeErros))
        Rejeitar(QStringLiteral("Não foi possível criar a lista de erros %1.")
                     .arg(QDir::toNativeSeparators(feita.listaDeErros)));

    // What ctaDesc holds; a longer description is refused rather than cut,
    // so the user sees which accounts need a shorter one.
    const int descMax = MaxLength(*FindTable(QStringLiteral("CtaServ")), QStringLiteral("ctaDesc"));
    // Caches each registration's check, so each one is validated and looked up only once per file.
    QHash<int, bool> cadastrados;
    const auto cadastrado = [&](int insc) {
        auto it = cadastrados.find(insc);
        if (it == cadastrados.end())
            it = cadastrados.insert(insc, ValidaInscMunAmpla(QString::number(insc), false) &&
                                              DeclaranteCadastrado(db, insc));
        return *it;
    };

    Transaction t(db);
    CodigosDoPlano codigos;
    QSqlQuery insert = PreparaInclusao(db);
    Andamento andamento(ui, linhas.linhas());
    const QString savepoint = QStringLiteral("conta");
    QString line;
    int lidas = 0;
    while (linhas.proxima(line)) {
        andamento.avanca(++lidas);
        QStringList problemas;
        const CamposDaLinha c = Corta(line);
        ContaDoPlano conta;
        // All four fields must reach their columns and be non-empty; otherwise only the
        // field-count message is given.
        if (c.quantos < 4 || c.insc.isEmpty() || c.cod.isEmpty() || c.desc.isEmpty() ||
            c.aliq.isEmpty()) {
            problemas << QString::fromUtf8(kCampos);
        } else {
            bool inteiro = false;
            // A registration that is not an integer is refused, and the declarant lookup is
            // skipped for it.
            conta.inscMun = c.insc.toInt(&inteiro);
            if (!inteiro)
                problemas << QString::fromUtf8(kInscInvalida);
            else if (!cadastrado(conta.inscMun))
                problemas << QString::fromUtf8(kInscNaoCadastrada);
            if (!TextoDeContaAceito(c.desc))
                problemas << QString::fromUtf8(kDescInvalida);
            else if (c.desc.size() > descMax)
                problemas << QString::fromUtf8(kDescLonga).arg(descMax);
            if (!TextoDeContaAceito(c.cod)) problemas << QString::fromUtf8(kCodInvalido);
            // A numeric rate must also appear, in the "0.0" format, in the ALIQISS list.
            const std::optional<double> aliq = LerNumero(c.aliq);
            if (!aliq)
                problemas << QString::fromUtf8(kAliqNaoNumerica);
            else if (!lists.IsListedRate(QStringLiteral("ALIQISS"),
                                         FormatFloat(QStringLiteral("0.0"), *aliq)))
                problemas << QString::fromUtf8(kAliqInvalida);
            conta.cod = c.cod;
            conta.desc = c.desc;
            // Only a line with no problems is inserted, so the zero fallback is never stored.
            conta.aliq = aliq.value_or(0);
        }
        if (problemas.isEmpty()) {
            // Looked up before the insert: a refused statement would end a
            // PostgreSQL transaction, and with it the whole file.
            if (codigos.contas(db, conta.inscMun, conta.cod) > 0) {
                problemas << QString::fromUtf8(kContaRepetida);
            } else {
                // The savepoint confines a failed insert to its own line; rolling back to it keeps
                // the accounts already inserted.
                db.savepoint(savepoint);
                try {
                    Inclui(insert, conta);
                    db.releaseSavepoint(savepoint);
                    ++feita.incluidas;
                    if (incluida) incluida(conta);
                } catch (const DbError& e) {
                    db.rollbackToSavepoint(savepoint);
                    // A duplicate key caught here is reported the same way as the lookup's
                    // repetition.
                    problemas << (e.isDuplicateKey()
                                      ? QString::fromUtf8(kContaRepetida)
                                      : QString::fromUtf8(kErroGravacao).arg(e.engineText()));
                }
            }
        }
        if (problemas.isEmpty()) continue;
        ++feita.linhasComErro;
        // Each refused line's block in the list holds its problems, then the line itself, then a
        // blank line.
        for (const QString& p : problemas) erros.escreve(p);
        erros.escreve(line);
        erros.escreve(QString());
    }
    // A read error after the loop refuses the whole file, and with no commit nothing is kept.
    if (linhas.erro()) Rejeitar(naoLido);
    if (!erros.fecha())
        Rejeitar(QStringLiteral("Não foi possível gravar a lista de erros %1.")
                     .arg(QDir::toNativeSeparators(feita.listaDeErros)));
    // Committed only after the error list has been written and closed.
    t.commit();
    return feita;
}

// Chooses the singular or the plural wording according to n.
QString RegistrosIncluidos(int n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" registro incluído com sucesso!")
                                        : QStringLiteral(" registros incluídos com sucesso!"));
}

void ConcluiImportacaoPlano(
    Interaction& ui, const ProgramHome& home, const ImportacaoPlano& feita,
    const std::function<std::optional<QString>(const QString& inicio)>& escolhePasta) {
    // With no errors only the count is told, even when it is zero.
    if (feita.linhasComErro == 0) {
        ui.inform(RegistrosIncluidos(feita.incluidas));
        return;
    }
    if (feita.incluidas > 0)
        ui.inform(QString::number(feita.incluidas) +
                  QStringLiteral(" registro(s) incluído(s) com sucesso!"));
    // The error list is saved only when the user confirms.
    if (!ui.confirm(QStringLiteral("Carga do arquivo com erro.\nDeseja salvar a lista de erros?")))
        return;
    // The errors folder is created so the folder chooser can start in it.
    QDir().mkpath(home.erros());
    const std::optional<QString> pasta = escolhePasta ? escolhePasta(home.erros()) : std::nullopt;
    if (!pasta || pasta->isEmpty()) return;
    try {
        // A failure to copy the list is shown as an error and the import is not undone.
        const QString destino = GravaListaDeErros(
            feita.listaDeErros, *pasta, QStringLiteral("Erros_Importacao_Plano_Contas.txt"));
        ui.inform(
            QStringLiteral("Lista de erros gravada em %1").arg(QDir::toNativeSeparators(destino)));
    } catch (const Rejection& r) {
        ui.error(r.message());
    }
}

}  // namespace vardo
