/*
 * Runs one command-line invocation. It reads the global options up to the first word that is no
 * option, and from there every word belongs to the command. The command is looked up in kCommands,
 * and its argument count and strict parser are checked before anything is opened. A command of the
 * AloneRun kind then runs with just the options. Any other command first goes through Open, which
 * builds the terminal interaction and starts a Session, and a DbError it throws becomes a database
 * message. --today fixes the Clock only until RunCommandLine returns, and every usage error exits
 * with status 2.
 */
#include "CommandLine.h"

#include "Clock.h"
#include "ErrorText.h"
#include "Session.h"
#include "TerminalInteraction.h"
#include "commands/AnnualCommands.h"
#include "commands/Arguments.h"
#include "commands/ChangeTypeCommand.h"
#include "commands/DataFileCommands.h"
#include "commands/DeclarantCommands.h"
#include "commands/DeclarationCommands.h"
#include "commands/DeletionCommands.h"
#include "commands/DocumentCommands.h"
#include "commands/EstimateCommand.h"
#include "commands/FileTransferCommands.h"
#include "commands/MaintenanceCommands.h"
#include "commands/ReportCommands.h"
#include "commands/SentCommands.h"
#include "commands/TransmitCommands.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <memory>
#include <variant>

namespace vardo {

namespace {

// A command on the opened program, or one that opens none itself.
using SessionRun = int (*)(Session& s, const QStringList& params, QTextStream& out);
using AloneRun = int (*)(const Options& o, const QStringList& params, QTextStream& out,
                         QTextStream& err);
// What is wrong with a command's arguments, for the usage message; empty
// when they may go on. Asked before the program is opened.
using ArgsCheck = QString (*)(const QString& command, const QStringList& params);

// One row of the command table. The alternative held in `run` decides whether RunCommandLine opens
// the installation before calling it. `name` is compared exactly against the first word after the
// options.
struct Command {
    const char* name;
    const char* usage;  // its lines of the usage text, as printed
    int args;           // how many arguments it takes; -1: whatever `check` accepts
    ArgsCheck check;    // nullptr when the count says it all
    std::variant<SessionRun, AloneRun> run;
};

// What a strict parser finds wrong with the arguments; empty when it takes them.
template <auto Parse>
QString Refusal(const QString&, const QStringList& params) {
    // The parsed value is thrown away and only the reason is kept. Commands such as AnnualNew
    // parse the same params again when they run.
    QString why;
    Parse(params, &why);
    return why;
}

QString DeclarationRefusal(const QString& command, const QStringList& params) {
    QString why;
    DeclarationArgs(command, params, &why);
    return why;
}

// INSCMUN COMPET SEQ FILE.
QString ImportCouponsRefusal(const QString& command, const QStringList& params) {
    // Only the first three arguments go through the declaration check, and the fourth is taken as
    // given. A wrong count or any declaration failure replaces DeclarationArgs' reason with this
    // one usage line. For example, "import-coupons 123420 202401 0" with no file prints it.
    QString why;
    if (params.size() != 4 || !DeclarationArgs(command, params.mid(0, 3), &why))
        return QStringLiteral("uso: %1 INSCMUN AAAAMM SEQ ARQUIVO").arg(command);
    return {};
}

// Every command, in the order the usage text lists them.
const Command kCommands[] = {
    {"init", "  init   cria ou atualiza o banco de dados local\n", 0, nullptr, Init},
    {"info",
     "  info   mostra o modo de operação, a pasta do programa, a versão do banco e o número de "
     "declarantes\n",
     0, nullptr, Info},
    {"recalc",
     "  recalc INSCMUN COMPET SEQ\n"
     "         recalcula as escriturações e os totais de uma declaração aberta\n",
     3, DeclarationRefusal, Recalc},
    {"prepare",
     "  prepare INSCMUN COMPET SEQ\n"
     "         prepara uma declaração aberta para o envio e mostra o valor da guia\n",
     3, DeclarationRefusal, Prepare},
    {"verify",
     "  verify INSCMUN COMPET SEQ\n"
     "         verifica o cadastro do declarante de uma declaração aberta\n",
     3, DeclarationRefusal, Verify},
    {"declarant-add",
     "  declarant-add ARQUIVO\n"
     "         cadastra um declarante a partir de linhas campo=valor\n",
     1, nullptr, DeclarantAdd},
    {"new-declaration",
     "  new-declaration INSCMUN AAAAMM [--type T] [--rectifying] [--without-movement]\n"
     "         abre a declaração mensal de uma competência (ou mais uma escrituração dela,\n"
     "         ou uma retificadora)\n",
     -1, Refusal<NewDeclarationArgs>, NewDeclaration},
    {"entry-add",
     "  entry-add INSCMUN COMPET SEQ TIPO[/OBRA] ARQUIVO\n"
     "         lança documentos numa escrituração a partir de linhas QUADRO.N.campo=valor\n",
     5, Refusal<BookkeepingArgs>, EntryAdd},
    {"import-coupons",
     "  import-coupons INSCMUN COMPET SEQ ARQUIVO\n"
     "         importa as leituras diárias das máquinas de cupom fiscal de um arquivo para a\n"
     "         escrituração de cupom fiscal (tipo 10) da declaração\n",
     4, ImportCouponsRefusal, ImportCoupons},
    {"import-documents",
     "  import-documents prestados|tomados|contas ARQUIVO [--separator tab|lt] [--errors SAIDA]\n"
     "         importa documentos de serviços prestados, tomados ou saldos de contas de um\n"
     "         arquivo de texto para as declarações abertas que as linhas indicam; as linhas\n"
     "         recusadas vão para a lista de erros (SAIDA, ou ARQUIVO com a extensão .err)\n",
     -1, Refusal<ImportDocumentsArgs>, ImportDocuments},
    {"export-documents",
     "  export-documents INSCMUN[,INSCMUN...] AAAAMM AAAAMM --to PASTA [--separator tab|lt]\n"
     "         grava na PASTA os documentos de serviços prestados (SP...txt) e tomados\n"
     "         (ST...txt) dos declarantes entre as duas competências, no leiaute da\n"
     "         importação de documentos; mostra cada arquivo e o número de linhas\n",
     -1, Refusal<ExportDocumentsArgs>, ExportDocuments},
    {"import-accounts",
     "  import-accounts INSCMUN (--from INSCMUN | ARQUIVO)\n"
     "         inclui contas no plano de contas: copia o plano de outro declarante (--from)\n"
     "         para INSCMUN, ou lê um arquivo de posições fixas cujas linhas trazem cada uma\n"
     "         o seu declarante; mostra as contas incluídas e o total; linhas com erro vão\n"
     "         para ARQUIVO com a extensão .err\n",
     -1, Refusal<ImportAccountsArgs>, ImportAccounts},
    {"create-database",
     "  create-database\n"
     "         cria as tabelas do VARDODec no banco de dados do servidor indicado em "
     "VARDOnet.ini\n",
     0, nullptr, CreateDatabaseCommand},
    {"schema-sql",
     "  schema-sql [--engine postgresql|sqlite]\n"
     "         mostra o script SQL que cria as tabelas de um banco de dados novo\n",
     -1, Refusal<SchemaSqlArgs>, SchemaSqlCommand},
    {"voucher",
     "  voucher INSCMUN COMPET SEQ [--today AAAA-MM-DD] [--pdf ARQUIVO]\n"
     "         mostra a guia de pagamento de uma declaração enviada (valor na data de hoje\n"
     "         ou de --today) e, com --pdf, grava a página da guia\n",
     -1, Refusal<VoucherArgs>, Voucher},
    {"package",
     "  package INSCMUN COMPET SEQ M|A|P --to PASTA\n"
     "         grava na pasta o pacote de remessa de uma declaração pronta para o envio\n"
     "         (M mensal, A anual com COMPET = ano-base, P pedido de estimativa)\n",
     -1, Refusal<PackageArgs>, Package},
    {"send",
     "  send INSCMUN COMPET SEQ M|A|P | send --file PACOTE | send --pending\n"
     "         envia ao servidor de recepção uma declaração pronta para o envio, um pacote\n"
     "         gravado antes, ou todas as declarações prontas e ainda não enviadas (uma linha\n"
     "         por declaração); o recibo fica gravado e a declaração passa a enviada\n",
     -1, Refusal<SendArgs>, Send},
    {"nfse-values",
     "  nfse-values INSCMUN COMPET SEQ\n"
     "         busca no servidor de recepção os valores de NFSE do mês e os grava na\n"
     "         escrituração NFSE (tipo 20) da declaração; mostra os valores gravados\n",
     3, DeclarationRefusal, NfseValues},
    {"backup",
     "  backup [--to PASTA]\n"
     "         grava uma cópia de segurança (em Copias/ ou na PASTA) e mostra o arquivo gravado\n",
     -1, Refusal<BackupArgs>, Backup},
    {"restore",
     "  restore ARQUIVO\n"
     "         substitui todos os dados pelos de uma cópia de segurança (pergunta antes; --yes)\n",
     1, nullptr, Restore},
    {"reorganize",
     "  reorganize\n"
     "         reconstrói o banco de dados a partir das suas tabelas (pergunta antes; --yes)\n",
     0, nullptr, Reorganize},
    {"repair-tables",
     "  repair-tables\n"
     "         verifica as tabelas do banco de dados e reconstrói os índices\n",
     0, nullptr, RepairTables},
    {"update-tables",
     "  update-tables [--file ARQUIVO]\n"
     "         atualiza as tabelas do sistema (SELIC, UFM, configuração e outras) a partir\n"
     "         do servidor FTP da Prefeitura ou de um arquivo, e mostra o que foi carregado\n",
     -1, Refusal<UpdateTablesArgs>, UpdateTables},
    {"delete-declaration",
     "  delete-declaration INSCMUN AAAAMM SEQ TIPO[/OBRA]\n"
     "         exclui uma linha da relação de declarações (a escrituração desse tipo, com\n"
     "         tudo o que foi lançado nela), ou, com /OBRA, uma obra da construção civil\n"
     "         (pergunta antes; --yes)\n",
     4, DeleteDeclarationRefusal, DeleteDeclaration},
    {"delete-annual",
     "  delete-annual INSCMUN AAAA SEQ\n"
     "         exclui uma declaração anual ainda não enviada (pergunta antes; --yes)\n",
     3, DeleteAnnualRefusal, DeleteAnnual},
    {"purge-declarations",
     "  purge-declarations [--all]\n"
     "         mostra as declarações que podem ser apagadas (as de mais de seis anos antes da\n"
     "         última enviada e as abertas), uma por linha; com --all apaga todas elas\n"
     "         (pergunta antes; --yes)\n",
     -1, PurgeDeclarationsRefusal, PurgeDeclarations},
    {"import-nfse",
     "  import-nfse INSCMUN COMPET SEQ [TIPO[/OBRA]] ARQUIVO|PASTA\n"
     "         lança as NFS-e de um arquivo XML (padrão nacional), ou de todos os arquivos\n"
     "         .xml de uma pasta, nos serviços prestados da escrituração (sem TIPO, a primeira\n"
     "         que tem essa pasta) e mostra o que foi lançado e o que foi recusado\n",
     -1, Refusal<ImportNfseArgs>, ImportNfse},
    {"change-type",
     "  change-type INSCMUN AAAAMM SEQ NOVO_TIPO [--from TIPO]\n"
     "         altera o tipo de escrituração de uma declaração aberta ou preparada (a do\n"
     "         TIPO, ou a única da declaração) para NOVO_TIPO; os avisos do que se perde são\n"
     "         a pergunta (--yes); a declaração precisa ser preparada de novo\n",
     -1, Refusal<ChangeTypeArgs>, ChangeType},
    {"estimate-request",
     "  estimate-request INSCMUN ATIVIDADE [ARQUIVO]\n"
     "         gera o pedido de estimativa do declarante para a atividade (pergunta antes;\n"
     "         --yes), lança nele os valores de linhas campo=valor do ARQUIVO e pergunta se\n"
     "         vai na próxima remessa (--no: não vai); mostra o que foi gravado\n",
     -1, Refusal<EstimateArgs>, EstimateRequest},
    {"annual-new",
     "  annual-new INSCMUN AAAA\n"
     "         cria a declaração anual do ano-base AAAA e mostra a sua sequência\n",
     -1, Refusal<AnnualNewArgs>, AnnualNew},
    {"annual-edit",
     "  annual-edit INSCMUN AAAA SEQ ARQUIVO\n"
     "         lança numa declaração anual aberta os valores de linhas campo=valor do\n"
     "         ARQUIVO (DclAnual.campo=valor, InfEcoFin.MES.campo=valor) e mostra o que ela tem\n",
     -1, Refusal<AnnualEditArgs>, AnnualEdit},
    {"annual-close",
     "  annual-close INSCMUN AAAA SEQ\n"
     "         fecha uma declaração anual aberta (pergunta antes; --yes)\n",
     -1, Refusal<AnnualCloseArgs>, AnnualClose},
    {"export-sent",
     "  export-sent INSCMUN AAAAMM SEQ --to PASTA\n"
     "         grava na pasta o pacote de uma declaração mensal enviada e, ao lado, o seu\n"
     "         recibo de entrega (_rec.zip; pergunta antes de substituir um; --yes) e mostra\n"
     "         os dois arquivos gravados\n",
     -1, Refusal<ExportSentArgs>, ExportSent},
    {"import-sent",
     "  import-sent ARQUIVO\n"
     "         carrega uma declaração enviada e o seu recibo (o _rec.zip ao lado do ARQUIVO),\n"
     "         substituindo a cópia local (pergunta antes; --yes); tudo ou nada\n",
     1, nullptr, ImportSent},
    {"export-declarant",
     "  export-declarant INSCMUN --to PASTA [--delete]\n"
     "         grava o arquivo do declarante com todos os seus dados na PASTA\n"
     "         (Contribuinte_INSCMUN.zip) e mostra o arquivo gravado; com --delete\n"
     "         exclui depois todos os dados do declarante desta instalação\n",
     -1, Refusal<ExportDeclarantArgs>, ExportDeclarant},
    {"import-declarant",
     "  import-declarant ARQUIVO\n"
     "         carrega um arquivo de declarante; os já cadastrados ficam de fora; mostra\n"
     "         uma linha por declarante carregado ou deixado de fora\n",
     1, nullptr, ImportDeclarant},
    {"export-receipt",
     "  export-receipt INSCMUN AAAAMM SEQ --to PASTA\n"
     "         grava o recibo de entrega da declaração mensal na PASTA\n"
     "         (Recibo_INSCMUN_AAAAMM_SEQ.zip) e mostra o arquivo gravado\n",
     -1, Refusal<ExportReceiptArgs>, ExportReceipt},
    {"import-receipt",
     "  import-receipt ARQUIVO\n"
     "         carrega um arquivo de recibo de entrega (também o _Rec.zip do servidor) e\n"
     "         mostra uma linha por recibo: importado, não importado ou o problema\n",
     1, nullptr, ImportReceipt},
    {"report",
     "  report mensal INSCMUN AAAAMM SEQ [INSCMUN AAAAMM SEQ ...] --pdf ARQUIVO\n"
     "         grava no ARQUIVO a declaração mensal impressa de cada chave (cada\n"
     "         escrituração em páginas próprias) e mostra o arquivo e o número de páginas\n"
     "  report recibo INSCMUN AAAAMM SEQ [M|P|A] [...] --pdf ARQUIVO\n"
     "         grava no ARQUIVO o recibo de entrega de cada chave, um por página (TIPO M\n"
     "         quando omitido; o recibo anual leva o ano base no lugar de AAAAMM)\n"
     "  report anual INSCMUN ANO SEQ [INSCMUN ANO SEQ ...] --pdf ARQUIVO\n"
     "         grava no ARQUIVO a declaração anual impressa de cada chave\n",
     -1, Refusal<ReportArgs>, Report},
};

// The usage text: the options, each command's own lines, and how the
// arguments that name a declaration are written.
const QByteArray& UsageText() {
    // Built once, on the first call, from the table rows in their listed order. The options line
    // goes first and the argument glossary last.
    static const QByteArray text = [] {
        QByteArray t =
            "uso: vardodec [--home PASTA] [--yes|--no] [--today AAAA-MM-DD] COMANDO\n"
            "comandos:\n";
        for (const Command& c : kCommands) t += c.usage;
        t += "argumentos (só dígitos, sem espaços nem outros caracteres):\n"
             "  INSCMUN  a inscrição municipal (00123420 ou 123420), ou com os hífens: 001234-2-0\n"
             "  COMPET   a competência AAAAMM (em package e send com A, o ano-base AAAA)\n"
             "  SEQ      a sequência da declaração (0 a primeira)\n"
             "  TIPO     o tipo de escrituração, de 1 a 20; /OBRA, o número da obra\n";
        return t;
    }();
    return text;
}

// Returns 2, the exit status for wrong usage. With an empty reason only the usage text is printed.
int Usage(QTextStream& err, const QString& why) {
    if (!why.isEmpty()) err << "vardodec: " << why << Qt::endl;
    err << UsageText().constData();
    err.flush();
    return 2;
}

// A linear scan with an exact, case-sensitive match. A name missing from the table gives nullptr.
const Command* FindCommand(const QString& name) {
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name)) return &c;
    return nullptr;
}

// Opens the program as its first display would; a failure has already
// been told to the user through the terminal.
struct Opened {
    // The session is handed *ui. Members are destroyed in reverse order, so the session goes
    // before the interaction it was given.
    std::unique_ptr<TerminalInteraction> ui;
    std::unique_ptr<Session> session;
};

std::optional<Opened> Open(const Options& o, QTextStream& err) {
    Opened opened;
    // The interaction is built before anything else so that each refusal below can be told through
    // it.
    opened.ui = std::make_unique<TerminalInteraction>(err, o.answer);
    const ProgramHome home = ProgramHome::resolve(o.home);
    // Only init makes a new installation: a mistyped --home must not leave a
    // whole folder tree and an empty database behind.
    if (o.rest.first() != QLatin1String("init") && !QFileInfo(home.root()).isDir()) {
        opened.ui->error(QStringLiteral("A pasta do programa %1 não existe. Verifique a opção "
                                        "--home (ou a variável VARDO_HOME); para criar uma "
                                        "instalação nova nessa pasta use: vardodec --home %1 init")
                             .arg(home.root()));
        return std::nullopt;
    }
    QString why;
    // On failure load returns no settings and fills why, which goes into the message.
    auto settings = Settings::load(home.settingsIni(), &why);
    if (!settings) {
        opened.ui->error(QStringLiteral("O arquivo de configuração vardodec.ini é inválido (%1). "
                                        "Corrija-o antes de prosseguir.")
                             .arg(why));
        return std::nullopt;
    }
    opened.session = std::make_unique<Session>(home, *settings, *opened.ui);
    // A start that fails has already told the user why, so nothing more is written here.
    if (!opened.session->start()) return std::nullopt;
    return opened;
}

}  // namespace

// The pattern demands exactly four, two and two digits, so "2024-1-5" is refused before parsing.
// fromString then rejects impossible days such as "2024-02-30". Both cases return an invalid
// QDate.
QDate TodayOption(const QString& value) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!shape.match(value).hasMatch()) return {};
    return QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
}

// Every argument is scanned, not only the command's position. "report mensal 123420 202401 0 --pdf
// x.pdf" gives true, and so does --pdf=x.pdf. Without --pdf, voucher and report give false.
bool CommandPaints(const QStringList& args) {
    bool voucher = false, pdf = false;
    for (const QString& a : args) {
        voucher = voucher || a == QLatin1String("voucher") || a == QLatin1String("report");
        pdf = pdf || a == QLatin1String("--pdf") || a.startsWith(QLatin1String("--pdf="));
    }
    return voucher && pdf;
}

int RunCommandLine(const QStringList& args, QTextStream& out, QTextStream& err) {
    Options o;
    // --today sets the program's date for this run only.
    struct TodayScope {
        bool set = false;
        ~TodayScope() {
            if (set) Clock::setFixed({});
        }
    } todayScope;
    // --today is tested first, so it is taken anywhere, even after the command. Once rest holds
    // the command, every other word, including --home or --yes, is passed on to the command as a
    // parameter.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--today") || a.startsWith(QLatin1String("--today="))) {
            // "--today=2024-05-01" takes the text after the '='. "--today 2024-05-01" consumes the
            // next argument. --today as the last argument gets an empty value, which is refused
            // just below.
            const QString value = a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1)
                                  : i + 1 < args.size()        ? args[++i]
                                                               : QString();
            const QDate date = TodayOption(value);
            if (!date.isValid())
                return Usage(err, QStringLiteral("--today precisa de uma data AAAA-MM-DD válida"));
            // Only the date is fixed, and the current time of day is kept with it.
            Clock::setFixed(QDateTime(date, QTime::currentTime()));
            todayScope.set = true;
        } else if (!o.rest.isEmpty()) {
            o.rest << a;
        } else if (a == QLatin1String("--home")) {
            if (i + 1 >= args.size())
                return Usage(err, QStringLiteral("--home precisa de uma pasta"));
            o.home = args[++i];
        } else if (a.startsWith(QLatin1String("--home="))) {
            // 7 is the length of "--home=".
            o.home = a.mid(7);
        } else if (a == QLatin1String("--yes") || a == QLatin1String("--no")) {
            // When both are given, the last one wins. With neither, answer stays empty and
            // TerminalInteraction answers No.
            o.answer = a == QLatin1String("--yes");
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << UsageText().constData();
            return 0;
        } else if (a.startsWith(QLatin1String("-"))) {
            return Usage(err, QStringLiteral("opção desconhecida: %1").arg(a));
        } else {
            o.rest << a;
        }
    }
    if (o.rest.isEmpty()) return Usage(err, QStringLiteral("falta o comando"));
    const Command* command = FindCommand(o.rest.first());
    if (!command) return Usage(err, QStringLiteral("comando desconhecido: %1").arg(o.rest.first()));
    const QStringList params = o.rest.mid(1);
    // A count of -1 skips this test and leaves the whole decision to check.
    if (command->args >= 0 && params.size() != command->args)
        return Usage(err,
                     QStringLiteral("número de argumentos errado para %1").arg(o.rest.first()));
    // The check receives the command's name so that its message can name it. It runs before Open,
    // so wrong arguments never touch the installation.
    if (command->check)
        if (const QString why = command->check(o.rest.first(), params); !why.isEmpty())
            return Usage(err, why);

    // These commands get the raw options and both streams and are never passed to Open. So neither
    // a missing program folder nor a bad settings file is checked here.
    if (const auto* alone = std::get_if<AloneRun>(&command->run)) {
        const int rc = (*alone)(o, params, out, err);
        out.flush();
        err.flush();
        return rc;
    }
    // A failed Open has already written its message, so this only flushes and returns 1, the
    // refusal status.
    auto opened = Open(o, err);
    if (!opened) {
        err.flush();
        return 1;
    }
    try {
        // std::get cannot throw here, because the variant holds SessionRun whenever get_if found
        // no AloneRun. Only DbError is caught below, and any other exception leaves
        // RunCommandLine.
        const int rc = std::get<SessionRun>(command->run)(*opened->session, params, out);
        out.flush();
        err.flush();
        return rc;
    } catch (const DbError& e) {
        // The message gets the database name from the open session's connection parameters. The
        // command's own output may already be partly written to out.
        err << DatabaseMessage(e, opened->session->db().params().databaseName,
                               QString::fromUtf8(kUpgradeFailedMessage))
            << Qt::endl;
        return 1;
    }
}

}  // namespace vardo
