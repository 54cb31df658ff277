/*
 * Runs the import of the other system's document files. ImportaDados takes up to three files in a
 * fixed order, with the user's confirmations, and ImportaDocumentos reads one file inside one
 * transaction: it cuts each line with SeparaCampos and hands it to Importador::importa, which
 * reports it stored, rejected or ignored. Contexto is built once per file, after the transaction
 * opens, and caches the declarants, open declarations, bookkeepings, accounts, rates and running
 * numbers the lines keep looking up; its grava wraps each store so a refused row costs only its
 * own line. LerValor, LerInteiro and LerData turn the file's text into numbers and dates.
 */
#include "io/ImportaDocumentos.h"

#include "FolderOps.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "db/TableDef.h"
#include "db/TextTableNotation.h"
#include "io/ArquivoTexto.h"
#include "io/ImportaDocumentosLinha.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "model/Reopen.h"
#include "rules/DocFiscRules.h"
#include "rules/DocumentosFiscais.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <limits>

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <charconv>
#include <cmath>

namespace vardo {

namespace importacao {

// Shared by several kinds of line; Linha::falha keeps each text once, so a line that trips the
// same check twice lists it once.
const QString kQuantidadeDeCampos = QStringLiteral(
    "*** A quantidade de campos informados não corresponde ao formato a ser importado");
const QString kInscricaoInvalida = QStringLiteral("*** Inscrição Municipal inválida");
const QString kCompetenciaInvalida =
    QStringLiteral("*** Data de competência (aaaamm) inválida ou Competência já fechada");
const QString kSemDeclaracaoAberta = QStringLiteral(
    "*** Não existe declaração aberta para a competência e escrituração "
    "constantes no arquivo de origem");
const QString kTipoLancamentoInvalido = QStringLiteral("*** Tipo de lançamento inválido");
const QString kTipoLancamentoEscrituracao =
    QStringLiteral("*** Tipo de lançamento inválido para esta escrituração.");
const QString kTipoEscrituracaoInvalido = QStringLiteral("*** Tipo de escrituração inválido.");
const QString kDataDocumentoInvalida = QStringLiteral("*** Data do documento inválida (aaaammdd)");
const QString kDataIgualCompetencia =
    QStringLiteral("*** Data do documento deve ser igual a Data de competência");
const QString kEspecieInvalida = QStringLiteral("*** Tipo de documento fiscal (espécie) inválido");
const QString kNumeroInvalido = QStringLiteral("*** Número do documento inválido");
const QString kSubDeclaracaoNaoInformar = QStringLiteral(
    "*** Numero de sub declaração não deve ser informado para este tipo de escrituração");
const QString kSubDeclaracaoInvalida = QStringLiteral("*** Numero de sub declaração inválido");
const QString kMatriculaObra = QStringLiteral("*** Matrícula da obra inválida");
const QString kJaIncluido = QStringLiteral("*** Documento já incluído anteriormente");
const QString kAliquotaInvalida = QStringLiteral("*** Alíquota inválida");
const QString kRetidoST =
    QStringLiteral("*** Imposto retido por substituição tributária inválido ou não informado");
const QString kReducaoNaoInformar = QStringLiteral(
    "*** A redução de base de cálculo não deve ser informada para este tipo de escrituração.");
const QString kReducaoInvalida =
    QStringLiteral("*** Percentual de redução de base de cálculo inválido.");
const QString kInscricaoVedadaTexto = QStringLiteral(
    "Não é mais permitido o uso desta inscrição. Caso o substituto tributário não seja inscrito "
    "no Município de Quelmar, informar CNPJ.");

namespace {

// The presence rules of the services-provided file: for each record kind a
// row of eleven letters, one per rule position: "O" the field is free, "S"
// its test must hold, "N" it must not. Row 0 is any other record kind, for
// which every test fails; position 1 is never consulted.
const char kRegrasCampos[] = "***********NSSOOONNNOOSOOONNSNNNNNSOOOONNNNNSSSNNSNSSNN";

// Row of kRegrasCampos for a record kind: 'P' 1, 'C' 2, 'S' 3, 'M' 4; any other character, a
// lower-case letter included, takes row 0.
int LinhaDasRegras(QChar tipoReg) {
    switch (tipoReg.unicode()) {
        case 'P':
            return 1;
        case 'C':
            return 2;
        case 'S':
            return 3;
        case 'M':
            return 4;
        default:
            return 0;
    }
}

}  // namespace

// Looks the table up by name among the definitions and asks its column's maximum length.
int Largura(const char* table, const char* column) {
    return MaxLength(*FindTable(QLatin1String(table)), QLatin1String(column));
}

// E.g. value 1000, rate 5, percentage 20: reduced 1000 × 5 / 100 × 20 / 100 = 10, complement 20 −
// 10 = 10, total 20; with percentage 60 the reduced tax is 30, over the 20 of 2 %, so the
// complement is 0.
ReducaoDaLinha CalculaReducao(double valor, double aliquota, double percentual) {
    ReducaoDaLinha r;
    r.reduzido = ArredValor4(valor * aliquota / 100.0 * percentual / 100.0);
    r.complemento = std::max(0.0, ArredValor4(valor * 0.02 - r.reduzido));
    return r;
}

// A registration that fails leaves inscMun 0, so no declaration is looked up and the competence
// message is added too; a bad field 1 therefore gives two messages.
Alvo Importador::alvo(Linha& l) {
    Contexto& c = m_ctx;
    Alvo a;
    a.insc = LerInteiro(l.campo(1));
    // The range test comes before the cast so int(*a.insc) never narrows a 64-bit value that does
    // not fit.
    const bool fits = a.insc && *a.insc > 0 && *a.insc <= std::numeric_limits<int>::max();
    if (fits && ValidaInscMunAmpla(l.campo(1), false) && c.declarante(int(*a.insc)).existe)
        a.inscMun = int(*a.insc);
    else
        l.falha(kInscricaoInvalida);
    const std::optional<qint64> compet = LerInteiro(l.campo(2));
    // The text must be exactly six characters: "202403" gives 202403, while "20243" or "0202403"
    // gives 0 and so no declaration.
    a.compet = compet && l.campo(2).size() == 6 && *compet > 0 ? int(*compet) : 0;
    // declaracaoAberta may reopen a prepared declaration in the database, so it runs only once
    // both numbers were read.
    if (a.compet > 0 && a.inscMun > 0) a.seq = c.declaracaoAberta(a.inscMun, a.compet);
    if (!a.seq) l.falha(kCompetenciaInvalida);
    a.tipoLido = LerInteiro(l.campo(3));
    // Only 1 to 99 is taken as a bookkeeping type; anything else, or an unreadable field, leaves 0
    // and escrituracao false.
    a.tipoEsc = a.tipoLido && *a.tipoLido > 0 && *a.tipoLido < 100 ? int(*a.tipoLido) : 0;
    // The document goes into the declaration found, so its bookkeeping must
    // be that declaration's: one of an older declaration would receive rows
    // no screen shows.
    a.escrituracao =
        a.seq && a.tipoEsc > 0 && c.temEscrituracao(a.inscMun, a.compet, *a.seq, a.tipoEsc);
    return a;
}

// Dropping the counter makes the next document of the bookkeeping take its number from the
// database again instead of running past the refused one.
Desfecho Importador::recusadaNaGravacao(Linha& l, const BookkeepingKey& key, const QString& table) {
    m_ctx.esqueceContador(key, table);
    // The line's text goes into gravacao, wrapped in newlines, and eco is cleared, so
    // ImportaDocumentos writes it once: "msg" becomes "msg\nline\n", split into the message, the
    // line and an empty line, the same shape eco gives.
    l.gravacao += QLatin1Char('\n') + l.texto + QLatin1Char('\n');
    l.eco = false;
    return Desfecho::Rejeitada;
}

// Index is row × 11 + position − 1; e.g. 'C' at position 2 reads character 23. A letter other than
// O, S or N yields false whatever the test gave.
bool RegraCampo(QChar tipoReg, int posicao, bool vale) {
    const char regra = kRegrasCampos[LinhaDasRegras(tipoReg) * 11 + posicao - 1];
    switch (regra) {
        case 'O':
            return true;
        case 'S':
            return vale;
        case 'N':
            return !vale;
        default:
            return false;
    }
}

std::optional<double> LerValor(const QString& text) {
    // Plain digits with an optional decimal comma, as the other system writes
    // them: a thousands point or a decimal point is another notation, and
    // reading it anyway could store a figure a thousand times off.
    const qsizetype n = text.size();
    // At most 40 characters, so the sign plus the copied characters always fit the 48-byte buffer.
    if (n == 0 || n > 40) return std::nullopt;
    char buf[48];
    qsizetype i = 0, out = 0;
    // A '+' is passed over, not copied, since std::from_chars does not accept a leading plus sign.
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        if (text[0] == QLatin1Char('-')) buf[out++] = '-';
        ++i;
    }
    qsizetype digits = 0, commas = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            ++digits;
            buf[out++] = char(c);
        } else if (c == u',' && commas == 0) {
            ++commas;
            buf[out++] = '.';
        } else {
            return std::nullopt;
        }
    }
    // A lone sign, e.g. "-", has no digits and is refused here.
    if (digits == 0) return std::nullopt;
    double v = 0;
    // Example: "-1234,56789" is copied as "-1234.56789", parsed, then rounded to -1234.5679.
    const auto [end, error] = std::from_chars(buf, buf + out, v);
    // Besides a parse error, a value at or beyond kMaiorValor in size is refused.
    if (error != std::errc() || end != buf + out || !std::isfinite(v) ||
        std::fabs(v) >= kMaiorValor)
        return std::nullopt;
    // Amounts are held to four decimals.
    return std::round(v * 10000.0) / 10000.0;
}

// Whatever QString::toLongLong rejects, an empty field included, gives nothing; a value beyond the
// qint64 range also fails there.
std::optional<qint64> LerInteiro(const QString& text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Only ASCII digits pass; QDate then refuses impossible days, so "20240229" is read while
// "20230229" and "20241301" are not.
std::optional<QDate> LerData(const QString& text) {
    if (text.size() != 8) return std::nullopt;
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        digits[i] = c.unicode() - u'0';
    }
    const QDate d(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3],
                  digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]);
    if (!d.isValid()) return std::nullopt;
    return d;
}

// Both forms carry midnight, so a stored document date has no time part.
QVariant Data(const QDate& d, Engine engine) {
    if (engine == Engine::SQLite) return texttable::IsoText({d, QTime(0, 0)});
    return QDateTime(d, QTime(0, 0));
}

// An empty field 4 cannot be read and is refused, so a line must write 0 when there is no
// sub-declaration.
int SubDeclaracaoDaLinha(Linha& l, int tipoEsc) {
    const std::optional<qint64> sub = LerInteiro(l.campo(4));
    if (!sub || *sub < 0 || *sub > std::numeric_limits<int>::max()) {
        l.falha(kSubDeclaracaoInvalida);
        return 0;
    }
    // A non-zero value outside a construction bookkeeping is still returned, but the line is
    // already marked rejected.
    if (*sub != 0 && tipoEsc != TipoEsc::CCiv) l.falha(kSubDeclaracaoNaoInformar);
    return int(*sub);
}

// Keeps the first-found order and drops repeats of the same text.
void Linha::falha(const QString& message) {
    if (!mensagens.contains(message)) mensagens << message;
}

// REDBC codes that LerValor cannot read and DOCFISCAUT codes that are not integers are dropped
// silently.
Contexto::Contexto(Session& s) : session(s), db(s.db()), consultas(s.db()) {
    QStringList codes;
    s.lists().GetList(QStringLiteral("REDBC"), &codes);
    for (const QString& c : codes)
        if (const std::optional<double> v = LerValor(c.trimmed())) redbc << *v;
    s.lists().GetList(QStringLiteral("DOCFISCAUT"), &codes);
    for (const QString& c : codes) {
        bool ok = false;
        const int v = c.trimmed().toInt(&ok);
        if (ok) docFiscAut.insert(v);
    }
    // With no Config row the max is null, which converts to 0.
    aliqCCiv = db.scalar(QStringLiteral("select max(cfgAliqCCiv) from Config")).toDouble();
}

// The result is cached even when the declarant does not exist, so each registration number costs
// at most one pair of queries per file.
const Contexto::Declarante& Contexto::declarante(int inscMun) {
    auto it = declarantes.find(inscMun);
    if (it != declarantes.end()) return *it;
    Declarante d;
    QSqlQuery q = db.exec(
        QStringLiteral("select ctrCNPJCPF from CadContrib where ctrInscMun = %1").arg(inscMun));
    if (q.next()) {
        d.existe = true;
        d.cnpjCpf = q.value(0).toString().trimmed();
        // The kinds come from the documents already registered for the declarant.
        QSqlQuery k =
            db.exec(QStringLiteral("select distinct dcfEspDoc from DocFisc where ctrInscMun = %1")
                        .arg(inscMun));
        while (k.next()) d.especies.insert(k.value(0).toInt());
    }
    return *declarantes.insert(inscMun, d);
}

std::optional<int> Contexto::declaracaoAberta(int inscMun, int compet) {
    // Competence has six digits, below 1000000, so the key is unique per pair: 12345 and 202403
    // give 12345202403.
    const qint64 k = qint64(inscMun) * 1000000 + compet;
    auto it = abertas.find(k);
    if (it != abertas.end()) return *it;
    // A prepared declaration goes back to open, as when its entries are
    // typed: the line's own declaration, not whichever the window shows.
    QSqlQuery p = db.exec(QStringLiteral("select dcmSeq from DclMensal where ctrInscMun = %1 and "
                                         "dcmCompet = %2 and dcmSituacao = ?")
                              .arg(inscMun)
                              .arg(compet),
                          {QString(Situacao::Preparada)});
    QList<int> preparadas;
    while (p.next()) preparadas << p.value(0).toInt();
    // Every prepared declaration of the pair is reopened inside the import's transaction; the
    // cache below keeps this to once per pair per file.
    for (int seq : preparadas) ReopenDeclaration(db, session.ui(), {inscMun, compet, seq});
    // With several open declarations the highest sequence is taken.
    const QVariant seq =
        db.scalar(QStringLiteral("select max(dcmSeq) from DclMensal where ctrInscMun = %1 and "
                                 "dcmCompet = %2 and dcmSituacao = ?")
                      .arg(inscMun)
                      .arg(compet),
                  {QString(Situacao::Aberta)});
    const std::optional<int> r = seq.isNull() ? std::nullopt : std::optional<int>(seq.toInt());
    // A missing declaration is cached too, so later lines of the same pair do not query again.
    abertas.insert(k, r);
    return r;
}

// ExigeEditavel signals a closed bookkeeping with a Rejection; only that is turned into false, any
// other exception, such as DbError, goes up.
bool Contexto::escrituracaoEditavel(const BookkeepingKey& key) {
    const Chave k = chave(key);
    auto it = editaveis.find(k);
    if (it != editaveis.end()) return it->second;
    bool editavel = true;
    try {
        ExigeEditavel(db, key);
    } catch (const Rejection&) {
        editavel = false;
    }
    editaveis.emplace(k, editavel);
    return editavel;
}

bool Contexto::temEscrituracao(int inscMun, int compet, int seq, int tipoEsc) {
    // The work part of the key is 0 here, as this test is per bookkeeping type, not per work.
    const Chave k{inscMun, compet, seq, tipoEsc, 0};
    auto it = escrituracoes.find(k);
    if (it != escrituracoes.end()) return it->second;
    return escrituracoes
        .emplace(k, db.count(QStringLiteral("select count(*) from Escrit where ctrInscMun = %1 and "
                                            "dcmCompet = %2 and dcmSeq = %3 and escTipoEsc = %4")
                                 .arg(inscMun)
                                 .arg(compet)
                                 .arg(seq)
                                 .arg(tipoEsc)) > 0)
        .first->second;
}

// The whole chart of the declarant is read once; later lookups use the set, so the code given must
// already be trimmed, as SeparaCampos does.
bool Contexto::temConta(int inscMun, const QString& conta) {
    auto it = contas.find(inscMun);
    if (it == contas.end()) {
        QSet<QString> codigos;
        // char columns come back padded on PostgreSQL.
        QSqlQuery q = db.exec(
            QStringLiteral("select ctaCod from CtaServ where ctrInscMun = %1").arg(inscMun));
        while (q.next()) codigos.insert(q.value(0).toString().trimmed());
        it = contas.insert(inscMun, codigos);
    }
    return it->contains(conta);
}

// Not cached: each call queries the database.
bool Contexto::temObra(int inscMun, int compet, int seq, int obra) {
    return db.count(QStringLiteral("select count(*) from CCivObra where ctrInscMun = %1 and "
                                   "dcmCompet = %2 and dcmSeq = %3 and escNumSubDecl = %4")
                        .arg(inscMun)
                        .arg(compet)
                        .arg(seq)
                        .arg(obra)) > 0;
}

double Contexto::aliquotaEmVigor(int tipoEsc, int compet) {
    // Same packing as the declarations: type × 1000000 + competence.
    const qint64 k = qint64(tipoEsc) * 1000000 + compet;
    auto it = aliquotas.find(k);
    if (it != aliquotas.end()) return *it;
    return *aliquotas.insert(k, RateInForce(db, tipoEsc, compet));
}

// The first call per table and bookkeeping seeds from ContadorDocumento; each call then adds one
// in memory, so a seed of 41 gives 42, then 43.
int Contexto::proximoDocumento(const BookkeepingKey& key, const QString& table) {
    const std::pair<QString, Chave> k{table, chave(key)};
    auto it = contadores.find(k);
    if (it == contadores.end()) it = contadores.emplace(k, ContadorDocumento(db, key, table)).first;
    return ++it->second;
}

void Contexto::esqueceContador(const BookkeepingKey& key, const QString& table) {
    contadores.erase({table, chave(key)});
}

// Both sides came through LerValor's four-decimal rounding, so a tiny tolerance is enough to
// compare them.
bool Contexto::codigoREDBC(double p) const {
    for (double c : redbc)
        if (std::fabs(c - p) < 1e-9) return true;
    return false;
}

bool Contexto::grava(const std::function<void()>& store, Linha& linha, const QString& prefixo,
                     bool comMensagemDoBanco, bool variasInstrucoes) {
    // On PostgreSQL a refused statement spoils the whole transaction; the
    // savepoint keeps the file's other lines. SQLite takes back only the
    // refused statement, which is all a one-statement line needs.
    const bool pg = db.engine() == Engine::PostgreSQL || variasInstrucoes;
    if (pg) db.savepoint(QStringLiteral("linha"));
    try {
        store();
        if (pg) db.releaseSavepoint(QStringLiteral("linha"));
        return true;
    } catch (const DbError& e) {
        if (pg) db.rollbackToSavepoint(QStringLiteral("linha"));
        // The line's gravacao is replaced, not appended to, so it carries the last refusal only.
        linha.gravacao = comMensagemDoBanco ? prefixo + e.engineText() : prefixo;
        return false;
    }
}

}  // namespace importacao

using namespace importacao;

// Example with '<': "a<<b<" gives "a", "", "b"; the final separator ends the loop without another
// field, and an empty line gives no fields.
QStringList SeparaCampos(const QString& line, QChar separador) {
    QStringList fields;
    qsizetype from = 0;
    while (from < line.size()) {
        const qsizetype at = line.indexOf(separador, from);
        if (at < 0) {
            fields << line.mid(from).trimmed();
            break;
        }
        fields << line.mid(from, at - from).trimmed();
        from = at + 1;
    }
    return fields;
}

// Contas, and any value outside the enum, falls through to the balances name.
QString NomeDoArquivo(ArquivoImportacao tipo) {
    switch (tipo) {
        case ArquivoImportacao::Prestados:
            return QStringLiteral("serviços prestados");
        case ArquivoImportacao::Tomados:
            return QStringLiteral("serviços tomados");
        case ArquivoImportacao::Contas:
            break;
    }
    return QStringLiteral("contas de serviço");
}

QString NomeDaListaDeErros(ArquivoImportacao tipo) {
    switch (tipo) {
        case ArquivoImportacao::Prestados:
            return QStringLiteral("Erros_Servicos_Prestados.txt");
        case ArquivoImportacao::Tomados:
            return QStringLiteral("Erros_Servicos_Tomados.txt");
        case ArquivoImportacao::Contas:
            break;
    }
    return QStringLiteral("Erros_Contas_Servico.txt");
}

namespace {

QString TextoDeCarga(ArquivoImportacao tipo) {
    switch (tipo) {
        case ArquivoImportacao::Prestados:
            return QStringLiteral("Carregando documentos dos serviços prestados ...");
        case ArquivoImportacao::Tomados:
            return QStringLiteral("Carregando documentos dos serviços tomados ...");
        case ArquivoImportacao::Contas:
            break;
    }
    return QStringLiteral("Carregando saldo das contas de serviço ...");
}

}  // namespace

// The source and the error list are opened before the transaction, so refusing either stores
// nothing.
ResultadoImportacao ImportaDocumentos(Session& s, ArquivoImportacao tipo, const QString& arquivo,
                                      QChar separador, const QString& listaDeErros,
                                      Interaction* progresso) {
    Interaction& barra = progresso ? *progresso : s.ui();
    LinhasDeArquivo linhas(arquivo);
    if (!linhas.aberto())
        Rejeitar(
            QStringLiteral("Não foi possível ler o arquivo \"%1\".\nVerifique se está correto.")
                .arg(QDir::toNativeSeparators(arquivo)));
    GravadorDeLinhas erros;
    if (!erros.abre(listaDeErros))
        Rejeitar(QStringLiteral("Não foi possível gravar a lista de erros em %1.")
                     .arg(QDir::toNativeSeparators(listaDeErros)));

    Database& db = s.db();
    ResultadoImportacao r;
    const int total = linhas.linhas();
    const QString rotulo = TextoDeCarga(tipo);
    // Contexto is built after the transaction opens, so the declarations it reopens belong to the
    // same transaction as the lines.
    Transaction t(db);
    Contexto ctx(s);
    Importador importador(ctx, tipo);
    QString texto;
    int lidas = 0;
    barra.progress(rotulo, 0, total);
    while (linhas.proxima(texto)) {
        ++lidas;
        Linha linha;
        linha.texto = texto;
        linha.campos = SeparaCampos(texto, separador);
        // An ignored line counts as neither imported nor rejected and writes nothing.
        const Desfecho d = importador.importa(linha);
        if (d == Desfecho::Gravada) {
            ++r.importados;
        } else if (d == Desfecho::Rejeitada) {
            ++r.rejeitados;
            // A rejected line writes its messages first, then the storing failure split at
            // newlines, then, when eco holds, the line and an empty line.
            for (const QString& m : linha.mensagens) erros.escreve(m);
            if (!linha.gravacao.isEmpty())
                for (const QString& parte : linha.gravacao.split(QLatin1Char('\n')))
                    erros.escreve(parte);
            if (linha.eco) {
                erros.escreve(linha.texto);
                erros.escreve(QString());
            }
        }
        // The bar moves in steps of about a hundredth: a repaint per line
        // would cost more than the line.
        if (lidas == total || lidas % std::max(1, total / 100) == 0)
            barra.progress(rotulo, lidas, total);
    }
    // A read error found only at the end refuses before commit, like an error list that fails to
    // close.
    if (linhas.erro())
        Rejeitar(
            QStringLiteral("Não foi possível ler o arquivo \"%1\".\nVerifique se está correto.")
                .arg(QDir::toNativeSeparators(arquivo)));
    if (!erros.fecha())
        Rejeitar(QStringLiteral("Não foi possível gravar a lista de erros em %1.")
                     .arg(QDir::toNativeSeparators(listaDeErros)));
    // Reached only after the whole file was read and the error list closed.
    t.commit();
    return r;
}

bool ImportaDados(Session& s, const FontesDeImportacao& fontes, QChar separador,
                  const std::function<std::optional<QString>(const QString& inicio)>& escolhePasta,
                  const std::function<void(const QString&)>& mensagem, Interaction* progresso) {
    Interaction& ui = s.ui();
    // One temporary error list serves every file in turn; it is removed first so a previous run's
    // file does not remain.
    const QString temporaria = s.home().path(QStringLiteral("ArqErrosTemp.txt"));
    QFile::remove(temporaria);
    bool rejeitou = false;
    bool cancelou = false;
    const std::pair<ArquivoImportacao, QString> ordem[] = {
        {ArquivoImportacao::Prestados, fontes.prestados},
        {ArquivoImportacao::Tomados, fontes.tomados},
        {ArquivoImportacao::Contas, fontes.contas}};
    // Removes the temporary list on every way out, an exception thrown by ImportaDocumentos
    // included.
    struct Limpa {
        QString arquivo;
        ~Limpa() { QFile::remove(arquivo); }
    } limpa{temporaria};
    for (const auto& [tipo, nome] : ordem) {
        const QString arquivo = TiraAspas(nome);
        if (arquivo.isEmpty()) continue;
        // Cancel on the warning skips only this file; the loop goes on with the next, but the run
        // then ends as unsuccessful.
        if (tipo == ArquivoImportacao::Prestados &&
            !ui.confirm(QStringLiteral(
                            "Atenção: serviços prestados por NFSE não devem ser importados. Usar "
                            "escrituração \"NFSE - Nota Fiscal de Serviços Eletrônica\". Clique "
                            "\"Cancela\" se este arquivo precisar ser revisado."),
                        Interaction::Buttons::OkCancel)) {
            cancelou = true;
            continue;
        }
        if (tipo == ArquivoImportacao::Tomados &&
            !ui.confirm(
                QStringLiteral(
                    "Atenção: serviços tomados por NFSE não devem ser importados, exceto no caso "
                    "de Órgão da Aministração Pública. Usar escrituração \"NFSE - Nota Fiscal de "
                    "Serviços Eletrônica\". Clique \"Cancela\" se este arquivo precisar ser "
                    "revisado."),
                Interaction::Buttons::OkCancel)) {
            cancelou = true;
            continue;
        }
        mensagem(TextoDeCarga(tipo));
        // An exception here leaves the loop, so later files are not imported.
        const ResultadoImportacao r =
            ImportaDocumentos(s, tipo, arquivo, separador, temporaria, progresso);
        if (r.rejeitados == 0) {
            mensagem(QStringLiteral("Arquivo %1 gravado com sucesso.").arg(NomeDoArquivo(tipo)));
            continue;
        }
        rejeitou = true;
        if (ui.confirm(QStringLiteral("Carga do arquivo %1 com erro; deseja salvar a lista de "
                                      "erros ?")
                           .arg(NomeDoArquivo(tipo)),
                       Interaction::Buttons::OkCancel)) {
            // Nothing chosen means the list is not kept; the temporary file is removed at the end
            // anyway.
            if (const std::optional<QString> pasta = escolhePasta(s.home().erros())) {
                const QString gravada =
                    GravaListaDeErros(temporaria, *pasta, NomeDaListaDeErros(tipo));
                ui.inform(QStringLiteral("Lista de erros gravada em %1")
                              .arg(QDir::toNativeSeparators(gravada)));
            }
        }
        // Clears the text under the progress bar after a file with rejections.
        mensagem(QString());
    }
    // A single rejected line or skipped file makes the result false, and the success message is
    // not shown.
    if (rejeitou || cancelou) return false;
    ui.inform(QStringLiteral("Importação concluída com sucesso."));
    return true;
}

}  // namespace vardo
