#include "CommandLine.h"

#include "Clock.h"
#include "ErrorText.h"
#include "Rejection.h"
#include "Reorganizacao.h"
#include "Session.h"
#include "TerminalInteraction.h"
#include "calc/RecalculaDeclaracao.h"
#include "db/Dataset.h"
#include "db/Schema.h"
#include "db/ServerDatabase.h"
#include "declaration/NovaDeclaracao.h"
#include "declaration/Preparacao.h"
#include "declaration/ValoresNFSE.h"
#include "declaration/VerificaCadastro.h"
#include "io/DeclarantFile.h"
#include "io/EntryFile.h"
#include "model/Reopen.h"
#include "print/GuiaPagamento.h"
#include "print/ImprimeGuia.h"
#include "rules/FormatFloat.h"
#include "rules/Validacoes.h"
#include "transmit/AtualizaTabelas.h"
#include "transmit/CopiaSeguranca.h"
#include "transmit/DialogoRecepcao.h"
#include "transmit/RemessaDeclaracao.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <functional>
#include <map>

namespace vardo {

namespace {

const char* const kUsage =
    "uso: vardodec [--home PASTA] [--yes|--no] [--today AAAA-MM-DD] COMANDO\n"
    "comandos:\n"
    "  init   cria ou atualiza o banco de dados local\n"
    "  info   mostra o modo de operação, a pasta do programa, a versão do banco e o número de "
    "declarantes\n"
    "  recalc INSCMUN COMPET SEQ\n"
    "         recalcula as escriturações e os totais de uma declaração aberta\n"
    "  prepare INSCMUN COMPET SEQ\n"
    "         prepara uma declaração aberta para o envio e mostra o valor da guia\n"
    "  verify INSCMUN COMPET SEQ\n"
    "         verifica o cadastro do declarante de uma declaração aberta\n"
    "  declarant-add ARQUIVO\n"
    "         cadastra um declarante a partir de linhas campo=valor\n"
    "  new-declaration INSCMUN AAAAMM [--type T] [--rectifying] [--without-movement]\n"
    "         abre a declaração mensal de uma competência (ou mais uma escrituração dela,\n"
    "         ou uma retificadora)\n"
    "  entry-add INSCMUN COMPET SEQ TIPO[/OBRA] ARQUIVO\n"
    "         lança documentos numa escrituração a partir de linhas QUADRO.N.campo=valor\n"
    "  create-database\n"
    "         cria as tabelas do VARDODec no banco de dados do servidor indicado em VARDOnet.ini\n"
    "  schema-sql [--engine postgresql|sqlite]\n"
    "         mostra o script SQL que cria as tabelas de um banco de dados novo\n"
    "  voucher INSCMUN COMPET SEQ [--today AAAA-MM-DD] [--pdf ARQUIVO]\n"
    "         mostra a guia de pagamento de uma declaração enviada (valor na data de hoje\n"
    "         ou de --today) e, com --pdf, grava a página da guia\n"
    "  package INSCMUN COMPET SEQ M|A|P --to PASTA\n"
    "         grava na pasta o pacote de remessa de uma declaração pronta para o envio\n"
    "         (M mensal, A anual com COMPET = ano-base, P pedido de estimativa)\n"
    "  send INSCMUN COMPET SEQ M|A|P | send --file PACOTE | send --pending\n"
    "         envia ao servidor de recepção uma declaração pronta para o envio, um pacote\n"
    "         gravado antes, ou todas as declarações prontas e ainda não enviadas (uma linha\n"
    "         por declaração); o recibo fica gravado e a declaração passa a enviada\n"
    "  nfse-values INSCMUN COMPET SEQ\n"
    "         busca no servidor de recepção os valores de NFSE do mês e os grava na\n"
    "         escrituração NFSE (tipo 20) da declaração; mostra os valores gravados\n"
    "  backup [--to PASTA]\n"
    "         grava uma cópia de segurança (em Copias/ ou na PASTA) e mostra o arquivo gravado\n"
    "  restore ARQUIVO\n"
    "         substitui todos os dados pelos de uma cópia de segurança (pergunta antes; --yes)\n"
    "  reorganize\n"
    "         reconstrói o banco de dados a partir das suas tabelas (pergunta antes; --yes)\n"
    "  repair-tables\n"
    "         verifica as tabelas do banco de dados e reconstrói os índices\n"
    "  update-tables [--file ARQUIVO]\n"
    "         atualiza as tabelas do sistema (SELIC, UFM, configuração e outras) a partir\n"
    "         do servidor FTP da Prefeitura ou de um arquivo, e mostra o que foi carregado\n"
    "argumentos (só dígitos, sem espaços nem outros caracteres):\n"
    "  INSCMUN  a inscrição municipal (00123420 ou 123420), ou com os hífens: 001234-2-0\n"
    "  COMPET   a competência AAAAMM (em package e send com A, o ano-base AAAA)\n"
    "  SEQ      a sequência da declaração (0 a primeira)\n"
    "  TIPO     o tipo de escrituração, de 1 a 20; /OBRA, o número da obra\n";

struct Options {
    QString home;
    std::optional<bool> answer;
    QStringList rest;  // command and its arguments
};

int Usage(QTextStream& err, const QString& why) {
    if (!why.isEmpty()) err << "vardodec: " << why << Qt::endl;
    err << kUsage;
    err.flush();
    return 2;
}

// The arguments that name a declaration, each kind read by one strict parser:
// the digits of the kind and nothing else (nothing trimmed, skipped or cut),
// so "00123420 OR 1=1" is no registration number at all, not 123420-1-1.

// Only ASCII digits, from `least` to `most` of them.
std::optional<int> DigitsArg(const QString& text, int least, int most) {
    if (text.size() < least || text.size() > most) return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// INSCMUN: its digits (the leading zeros may be left out: 123420 is
// 00123420), or the eight with the punctuation they are shown with,
// 001234-2-0.
std::optional<int> InscMunArg(const QString& text) {
    if (text.size() == 10) return LerInscMun(text);
    return DigitsArg(text, 1, 8);
}

// AAAAMM, the month from 01 to 12.
std::optional<int> CompetArg(const QString& text) {
    const std::optional<int> compet = DigitsArg(text, 6, 6);
    if (!compet || *compet % 100 < 1 || *compet % 100 > 12) return std::nullopt;
    return compet;
}

// AAAA, the base year of an annual declaration.
std::optional<int> AnoArg(const QString& text) {
    return DigitsArg(text, 4, 4);
}

// SEQ: 0 for the first declaration of a competence, then the complementary
// and rectifying ones.
std::optional<int> SeqArg(const QString& text) {
    return DigitsArg(text, 1, 3);
}

// A bookkeeping type, 1 to 20.
std::optional<int> TipoEscArg(const QString& text) {
    const std::optional<int> tipo = DigitsArg(text, 1, 2);
    if (!tipo || *tipo < 1 || *tipo > 20) return std::nullopt;
    return tipo;
}

// Opens the program as its first display would; a failure has already
// been told to the user through the terminal.
struct Opened {
    std::unique_ptr<TerminalInteraction> ui;
    std::unique_ptr<Session> session;
};

std::optional<Opened> Open(const Options& o, QTextStream& err) {
    Opened opened;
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
    auto settings = Settings::load(home.settingsIni(), &why);
    if (!settings) {
        opened.ui->error(QStringLiteral("O arquivo de configuração vardodec.ini é inválido (%1). "
                                        "Corrija-o antes de prosseguir.")
                             .arg(why));
        return std::nullopt;
    }
    opened.session = std::make_unique<Session>(home, *settings, *opened.ui);
    if (!opened.session->start()) return std::nullopt;
    return opened;
}

int Init(Session& s, QTextStream& out) {
    out << "schema: " << s.schemaVersion() << Qt::endl;
    return 0;
}

int Info(Session& s, QTextStream& out) {
    out << "mode: " << s.modeText() << Qt::endl;
    out << "home: " << s.home().root() << Qt::endl;
    out << "schema: " << s.schemaVersion() << Qt::endl;
    out << "declarants: " << s.declarantCount() << Qt::endl;
    return 0;
}

// The declaration a command names: INSCMUN COMPET SEQ. `why` tells what is
// wrong with them, for the usage message.
std::optional<DeclarationKey> DeclarationArgs(const QString& command, const QStringList& params,
                                              QString* why) {
    const auto insc = InscMunArg(params.value(0));
    const auto compet = CompetArg(params.value(1));
    const auto seq = SeqArg(params.value(2));
    if (params.size() != 3 || !insc || !compet || !seq) {
        *why = QStringLiteral("uso: %1 INSCMUN AAAAMM SEQ").arg(command);
        return std::nullopt;
    }
    return DeclarationKey{*insc, *compet, *seq};
}

// The declaration of a command whose arguments were checked before the
// program was opened.
DeclarationKey CheckedDeclaration(const QStringList& params) {
    QString why;
    return *DeclarationArgs(QString(), params, &why);
}

// The "Recalcula" action over a whole declaration: every bookkeeping in type
// and sub-declaration order, then the declaration's totals, all or nothing.
int Recalc(Session& s, const QStringList& params, QTextStream& out) {
    const DeclarationKey key = CheckedDeclaration(params);
    if (s.refuseInXalm()) return 1;
    try {
        const Recalculo r = RecalculaDeclaracao(s.db(), s.ui(), key);
        for (const Recalculo::Item& e : r.escrituracoes)
            out << "escrituracao " << e.key.tipoEsc << " " << e.key.subDecl << " escTotRec "
                << FormatFloat(QStringLiteral("0.00"), ArredValor(e.figures.TotRec)) << Qt::endl;
        out << "dcmTotRec " << FormatFloat(QStringLiteral("0.00"), ArredValor(r.declaracao.TotRec))
            << Qt::endl;
        out << "dcmSaldoFinal "
            << FormatFloat(QStringLiteral("0.00"), ArredValor(r.declaracao.SaldoFinal)) << Qt::endl;
    } catch (const Rejection& r) {
        s.ui().error(r.message());
        return 1;
    } catch (const DbError& e) {
        s.ui().error(
            QStringLiteral("Não foi possível recalcular a declaração; nada foi alterado: %1")
                .arg(e.engineText()));
        return 1;
    }
    return 0;
}

// "&Preparar" on the same code as the window; the questions take --yes or --no.
int PrepareDeclaration(Session& s, const DeclarationKey& key, QTextStream& out) {
    const Preparacao p = PreparaDeclaracao({s.db(), s.ui(), s.settings(), s.mode()}, key);
    if (!p.prepared()) return 1;
    out << "gpgImpTot: " << FormatFloat(QStringLiteral("###,###,###,###,##0.00"), p.gpgImpTot)
        << Qt::endl;
    return 0;
}

int Prepare(Session& s, const QStringList& params, QTextStream& out) {
    const DeclarationKey key = CheckedDeclaration(params);
    if (s.refuseInXalm()) return 1;
    return PrepareDeclaration(s, key, out);
}

// "Buscar Valores na Base de Dados da NFSE" of the tab "Valores de NFSE", for
// a declaration with an NFS-e bookkeeping that may still be changed; the
// stored values, one per line. Exit 0 only when values were stored.
int NfseValues(Session& s, const QStringList& params, QTextStream& out) {
    const DeclarationKey key = CheckedDeclaration(params);
    if (s.refuseInXalm()) return 1;
    Database& db = s.db();
    const QString state =
        db.scalar(QStringLiteral("select dcmSituacao from DclMensal where ") + key.condition())
            .toString()
            .trimmed();
    if (state.isEmpty()) {
        s.ui().error(QStringLiteral("A declaração %1 %2 %3 não existe.")
                         .arg(key.inscMun)
                         .arg(key.compet)
                         .arg(key.seq));
        return 1;
    }
    if (db.scalar(QStringLiteral("select count(*) from Escrit where escTipoEsc = 20 and ") +
                  key.condition())
            .toInt() == 0) {
        s.ui().error(
            QStringLiteral("Esta declaração não tem escrituração NFSE (tipo 20): os "
                           "valores de NFSE só são buscados para ela."));
        return 1;
    }
    if (!Situacao(state).Editavel()) {
        s.ui().error(QString::fromUtf8(kNaoEditavelMessage));
        return 1;
    }
    // What the tab would show: the user's deductions and voucher value stay.
    const bool temLinha =
        db.scalar(QStringLiteral("select count(*) from NFSE where ") + key.condition()).toInt() > 0;
    const TelaNFSE tela =
        temLinha ? EntraValoresNFSE(db, s.ui(), key, true, Clock::today()).tela : TelaNFSE{};
    if (!BuscarValores(db, s.home(), s.settings(), s.ui(), key, tela).gravado) return 1;
    static const char* const columns[] = {"nfsValServPrest",   "nfsValTributMun",
                                          "nfsDeducoes",       "nfsDescIncond",
                                          "nfsIssRetido",      "nfsImpProprioNFSE",
                                          "nfsIssRespPropria", "nfsValTotServTom",
                                          "nfsIssRetidoTerc",  "nfsValPlanoSaude",
                                          "nfsValSalaoBeleza", "nfsIssRecolher",
                                          "nfsValorGuia",      "nfsPH",
                                          "nfsEstimativa",     "nfsRegimeEspecial"};
    QStringList select;
    for (const char* c : columns) select << QLatin1String(c);
    QSqlQuery q = db.exec(QStringLiteral("select %1 from NFSE where ").arg(select.join(", ")) +
                          key.condition());
    if (!q.next()) return 1;
    for (int i = 0; i < select.size(); ++i) {
        const bool flag = i >= 13;
        out << select[i] << ": "
            << (flag ? q.value(i).toString().trimmed() : FormataValorNFSE(q.value(i).toDouble()))
            << Qt::endl;
    }
    return 0;
}

// "&Verificar Declaração": the register checks alone, each page that needs
// correcting named on standard output.
int Verify(Session& s, const QStringList& params, QTextStream& out) {
    const DeclarationKey key = CheckedDeclaration(params);
    try {
        CheckDeclarationOpen(s.db(), key);
    } catch (const Rejection& r) {
        s.ui().error(r.message());
        return 1;
    }
    const std::optional<QString> page = VerifyRegister(s.db(), s.ui(), key.inscMun);
    if (!page) {
        out << QString::fromUtf8(kDeclaracaoVerificada) << Qt::endl;
        return 0;
    }
    out << QStringLiteral("página: ") << *page << Qt::endl;
    // The window checks the responsible person once the declarant's page is closed.
    if (*page == QLatin1String("Dados do Declarante"))
        if (const auto second = VerifyResponsible(s.db(), s.ui(), key.inscMun))
            out << QStringLiteral("página: ") << *second << Qt::endl;
    return 1;
}

// Registers a declarant from "column=value" lines, through the same rules as
// the register form, all of it or nothing.
int DeclarantAdd(Session& s, const QStringList& params, QTextStream& out) {
    Interaction& ui = s.ui();
    if (s.refuseInXalm()) return 1;
    int insc = 0;
    try {
        insc = AddDeclarantFromFile(s.db(), ui, params[0]);
    } catch (const Rejection& r) {
        ui.error(r.message());
        return 1;
    } catch (const DbError& e) {
        ui.error(DatabaseMessage(
            e, s.db().params().databaseName,
            QStringLiteral("Erro ao gravar no banco de dados: %1").arg(e.engineText())));
        return 1;
    }
    out << "declarant: " << FormatFloat(QStringLiteral("000000'-'0'-'0"), insc) << Qt::endl;
    return 0;
}

// The arguments of new-declaration; `why` tells what is wrong with them.
std::optional<PedidoNovaDeclaracao> NewDeclarationArgs(const QStringList& params, QString* why) {
    PedidoNovaDeclaracao p;
    QStringList positional;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (a == QLatin1String("--rectifying")) {
            p.retificadora = true;
        } else if (a == QLatin1String("--without-movement")) {
            p.semMovimento = true;
        } else if (a == QLatin1String("--type") || a.startsWith(QLatin1String("--type="))) {
            const QString value = a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1)
                                  : i + 1 < params.size()      ? params[++i]
                                                               : QString();
            const std::optional<int> tipo = TipoEscArg(value);
            if (!tipo) {
                *why = QStringLiteral("--type precisa de um tipo de escrituração de 1 a 20");
                return std::nullopt;
            }
            p.tipoEsc = *tipo;
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("opção desconhecida: %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    const std::optional<int> insc = InscMunArg(positional.value(0));
    const std::optional<int> compet = CompetArg(positional.value(1));
    if (positional.size() != 2 || !insc || !compet) {
        *why = QStringLiteral(
            "uso: new-declaration INSCMUN AAAAMM [--type T] [--rectifying] "
            "[--without-movement]");
        return std::nullopt;
    }
    p.inscMun = *insc;
    p.ano = *compet / 100;
    p.mes = *compet % 100;
    return p;
}

// Opens a monthly declaration as "Nova Declaração" does, through the same checks.
int NewDeclaration(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto pedido = NewDeclarationArgs(params, &why);
    if (!pedido) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    const NovaDeclaracao n = IncluiNovaDeclaracao(s.db(), s.ui(), *pedido);
    if (n.resultado != NovaDeclaracao::Resultado::Incluida) return 1;
    out << "declaration: " << FormatFloat(QStringLiteral("000000'-'0'-'0"), n.key.inscMun) << " "
        << n.key.compet << " " << n.key.seq << Qt::endl;
    // As in the window: a declaration without movement has nothing to enter
    // and is prepared at once. Refused, it stays open for `prepare`.
    if (n.semMovimento) return PrepareDeclaration(s, n.key, out);
    return 0;
}

// The bookkeeping an entry command names: INSCMUN COMPET SEQ TIPO[/OBRA].
std::optional<BookkeepingKey> BookkeepingArgs(const QStringList& params, QString* why) {
    const std::optional<int> insc = InscMunArg(params.value(0));
    const std::optional<int> compet = CompetArg(params.value(1));
    const std::optional<int> seq = SeqArg(params.value(2));
    const QStringList type = params.value(3).split(QLatin1Char('/'));
    const std::optional<int> tipo = TipoEscArg(type.value(0));
    // The work of a construction bookkeeping, its sub-declaration number.
    const std::optional<int> sub = type.size() > 1 ? DigitsArg(type[1], 1, 4) : 0;
    if (!insc || !compet || !seq || !tipo || !sub || type.size() > 2) {
        *why = QStringLiteral("uso: entry-add INSCMUN AAAAMM SEQ TIPO[/OBRA] ARQUIVO");
        return std::nullopt;
    }
    return BookkeepingKey{*insc, *compet, *seq, *tipo, *sub};
}

// Posts a file's documents into one bookkeeping through the entry screens' rules.
int EntryAdd(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto key = BookkeepingArgs(params, &why);
    if (!key) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    try {
        const int posted = AddEntriesFromFile(s.db(), s.ui(), *key, params[4]);
        out << "entries: " << posted << Qt::endl;
    } catch (const Rejection& r) {
        s.ui().error(r.message());
        return 1;
    } catch (const DbError& e) {
        s.ui().error(DatabaseMessage(
            e, s.db().params().databaseName,
            QStringLiteral("Erro ao gravar no banco de dados: %1").arg(e.engineText())));
        return 1;
    }
    return 0;
}

// The arguments of voucher: the declaration and, optionally, --pdf FILE.
struct VoucherRequest {
    DeclarationKey key;
    QString pdf;
};
std::optional<VoucherRequest> VoucherArgs(const QStringList& params, QString* why) {
    VoucherRequest r;
    QStringList positional;
    bool pdfOk = true;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (a == QLatin1String("--pdf") || a.startsWith(QLatin1String("--pdf="))) {
            r.pdf = a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1)
                    : i + 1 < params.size()      ? params[++i]
                                                 : QString();
            pdfOk = !r.pdf.isEmpty();
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("opção desconhecida: %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    QString wrong;
    const auto key = DeclarationArgs(QStringLiteral("voucher"), positional, &wrong);
    if (!key || !pdfOk) {
        *why =
            QStringLiteral("uso: voucher INSCMUN AAAAMM SEQ [--today AAAA-MM-DD] [--pdf ARQUIVO]");
        return std::nullopt;
    }
    r.key = *key;
    return r;
}

// "Guia de Pagamento" for a sent declaration: its data set as name: value
// lines, and its page when --pdf names a file. Nothing is written to the database.
int Voucher(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto request = VoucherArgs(params, &why);
    if (!request) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    const VoucherResult r = LoadVoucher(s.db(), request->key, Clock::today());
    if (!r.ok()) {
        // The SELIC question is asked in the window's words; with one
        // declaration, and that one late, no voucher is on time to print
        // whatever the answer.
        if (r.status == VoucherResult::Status::NaoDisponivel)
            s.ui().warn(r.message);
        else if (r.status == VoucherResult::Status::SelicDesatualizada)
            s.ui().confirm(r.message);
        else
            s.ui().error(r.message);
        return 1;
    }
    const GuiaPagamento& g = r.guia;
    const QString amount = QStringLiteral("###,###,###,###,##0.00");
    const std::pair<const char*, QString> lines[] = {
        {"ctrInscMun", FormatFloat(QStringLiteral("000000'-'0'-'0"), g.ctrInscMun)},
        {"dcmCompet", QString::number(g.dcmCompet)},
        {"dcmSeq", QString::number(g.dcmSeq)},
        {"NomeContrib", g.NomeContrib},
        {"Endereco", g.Endereco},
        {"Complemento", g.Complemento},
        {"Atividade", g.Atividade},
        {"Complementar", g.Complementar},
        {"RecBruta", FormatFloat(amount, g.RecBruta)},
        {"Aliq", FormatFloat(amount, g.Aliq)},
        {"ValImp", FormatFloat(amount, g.ValImp)},
        {"ImpTot", FormatFloat(amount, g.ImpTot)},
        {"ValComJuro", FormatFloat(amount, g.ValComJuro)},
        {"DtVenc", FormatDate(g.DtVenc)},
        {"DataFimMes", FormatDate(g.DataFimMes)},
        {"ValSemJuro", g.ValSemJuro},
        {"DescGuiaPag", g.DescGuiaPag},
        {"CodArrecadacao", g.CodArrecadacao},
        {"CodBarras", g.CodBarras},
        {"TxtCodBar1", g.TxtCodBar1},
        {"TxtCodBar2", g.TxtCodBar2},
        {"TxtCodBar3", g.TxtCodBar3},
        {"TxtCodBar4", g.TxtCodBar4},
        {"LinhaDigitavel", g.LinhaDigitavel()},
    };
    for (const auto& [name, value] : lines) out << name << ": " << value << Qt::endl;
    if (request->pdf.isEmpty()) return 0;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        s.ui().error(
            QStringLiteral("A página da guia só pode ser desenhada com as fontes do "
                           "sistema carregadas (QGuiApplication)."));
        return 1;
    }
    if (!GravaGuiaPdf(request->pdf, g, &why)) {
        s.ui().error(why);
        return 1;
    }
    out << "pdf: " << request->pdf << Qt::endl;
    return 0;
}

// INSCMUN COMPET SEQ M|A|P, the declaration a package or a sending names:
// COMPET is the competence AAAAMM of a monthly declaration (M) or an
// estimate request (P), the base year AAAA of an annual one (A).
struct RemittanceKey {
    int inscMun = 0, compet = 0, seq = 0;
    QString letra;
};
std::optional<RemittanceKey> RemittanceArgs(const QStringList& positional) {
    if (positional.size() != 4) return std::nullopt;
    const QString letra = positional[3].toUpper();
    if (letra != QLatin1String("M") && letra != QLatin1String("A") && letra != QLatin1String("P"))
        return std::nullopt;
    const auto insc = InscMunArg(positional[0]);
    const auto compet =
        letra == QLatin1String("A") ? AnoArg(positional[1]) : CompetArg(positional[1]);
    const auto seq = SeqArg(positional[2]);
    if (!insc || !compet || !seq) return std::nullopt;
    return RemittanceKey{*insc, *compet, *seq, letra};
}

// The arguments of package: the declaration, its type letter and --to DIR.
struct PackageRequest {
    int inscMun = 0, compet = 0, seq = 0;
    QString letra;
    QString pasta;
};
std::optional<PackageRequest> PackageArgs(const QStringList& params, QString* why) {
    PackageRequest r;
    QStringList positional;
    bool toOk = false;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (a == QLatin1String("--to") || a.startsWith(QLatin1String("--to="))) {
            r.pasta = a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1)
                      : i + 1 < params.size()      ? params[++i]
                                                   : QString();
            toOk = !r.pasta.isEmpty();
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("opção desconhecida: %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    const auto key = RemittanceArgs(positional);
    if (!key || !toOk) {
        *why = QStringLiteral("uso: package INSCMUN COMPET SEQ M|A|P --to PASTA");
        return std::nullopt;
    }
    r.inscMun = key->inscMun;
    r.compet = key->compet;
    r.seq = key->seq;
    r.letra = key->letra;
    return r;
}

// Writes the remittance package of one declaration into a folder, as "En&viar..."
// does with the destination "Arquivo". Only what the form lists may go.
int Package(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto request = PackageArgs(params, &why);
    if (!request) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    std::optional<LinhaRemessa> found;
    for (const LinhaRemessa& l : LoadRemittanceList(s.db(), Clock::today()))
        if (l.letra() == request->letra && l.inscMun == request->inscMun &&
            l.compet == request->compet && l.seq == request->seq)
            found = l;
    if (!found) {
        s.ui().error(QStringLiteral(
            "Esta declaração não está entre as que podem ser remetidas: somente declarações "
            "fechadas ou preparadas e ainda não enviadas, e pedidos de estimativa incluídos na "
            "remessa (competência do mês atual, sequência 0), são enviados."));
        return 1;
    }
    PedidoRemessa pedido;
    pedido.selecionadas = {*found};
    pedido.destino = PedidoRemessa::Destino::Arquivo;
    pedido.pastaDestino = request->pasta;
    const ResultadoRemessa r = ExecutaRemessa(s.db(), s.home(), s.settings(), s.ui(), pedido);
    if (!r.causa.isEmpty()) s.ui().error(r.causa);
    if (!r.iniciada || r.erro) return 1;
    for (const QString& path : r.gravados) out << "package: " << path << Qt::endl;
    return 0;
}

// The arguments of send: one declaration, a package file or every pending one.
struct SendRequest {
    enum class Kind { Declaration, File, Pending };
    Kind kind = Kind::Declaration;
    int inscMun = 0, compet = 0, seq = 0;
    QString letra;
    QString file;
};
std::optional<SendRequest> SendArgs(const QStringList& params, QString* why) {
    const QString usage =
        QStringLiteral("uso: send INSCMUN COMPET SEQ M|A|P | send --file PACOTE | send --pending");
    SendRequest r;
    if (params.size() == 1 && params[0] == QLatin1String("--pending")) {
        r.kind = SendRequest::Kind::Pending;
        return r;
    }
    if (params.size() == 2 && params[0] == QLatin1String("--file") && !params[1].isEmpty()) {
        r.kind = SendRequest::Kind::File;
        r.file = params[1];
        return r;
    }
    const auto key = RemittanceArgs(params);
    if (!key) {
        *why = usage;
        return std::nullopt;
    }
    r.inscMun = key->inscMun;
    r.compet = key->compet;
    r.seq = key->seq;
    r.letra = key->letra;
    return r;
}

// One line of send's output: the key, the outcome and the receipt or the
// message, on one line whatever line breaks the message has.
QString SendLine(const PassoRemessa& p) {
    QString text = p.texto;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const char* outcome = p.entregue ? "enviada" : p.tentada ? "não enviada" : "não tentada";
    return QStringLiteral("%1 %2 %3")
        .arg(p.chave, QString::fromUtf8(outcome), text.trimmed())
        .trimmed();
}

// Sends declarations to the reception server of the settings, as "&Enviar"
// does with the destination "Internet". Exit 0 only when every receipt came.
int Send(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto request = SendArgs(params, &why);
    if (!request) return 2;
    if (s.refuseInXalm()) return 1;
    PedidoRemessa pedido;
    pedido.destino = PedidoRemessa::Destino::Internet;
    if (request->kind == SendRequest::Kind::File) {
        pedido.origem = PedidoRemessa::Origem::Arquivo;
        pedido.arquivoOrigem = request->file;
    } else if (request->kind == SendRequest::Kind::Declaration) {
        for (const LinhaRemessa& l : LoadRemittanceList(s.db(), Clock::today()))
            if (l.letra() == request->letra && l.inscMun == request->inscMun &&
                l.compet == request->compet && l.seq == request->seq)
                pedido.selecionadas = {l};
        if (pedido.selecionadas.empty()) {
            s.ui().error(QStringLiteral(
                "Esta declaração não está entre as que podem ser remetidas: somente declarações "
                "fechadas ou preparadas e ainda não enviadas, e pedidos de estimativa incluídos "
                "na remessa (competência do mês atual, sequência 0), são enviados."));
            return 1;
        }
    }
    if (request->kind != SendRequest::Kind::Pending) {
        const ResultadoRemessa r = ExecutaRemessa(s.db(), s.home(), s.settings(), s.ui(), pedido);
        if (!r.causa.isEmpty()) s.ui().error(r.causa);
        for (const PassoRemessa& p : r.passos) out << "send: " << SendLine(p) << Qt::endl;
        return r.iniciada && !r.passos.empty() && r.passos[0].entregue ? 0 : 1;
    }

    // Every pending declaration on its own run, so one the server refuses or
    // cannot take now stays prepared and the others still go; the next run
    // (from a scheduler, say) tries it again.
    const std::vector<LinhaRemessa> pending = LoadRemittanceList(s.db(), Clock::today());
    if (pending.empty()) {
        out << QString::fromUtf8("send: nenhuma declaração a enviar") << Qt::endl;
        return 0;
    }
    bool all = true;
    bool warned = false;
    for (size_t i = 0; i < pending.size(); ++i) {
        RecordingInteraction quiet;
        pedido.selecionadas = {pending[i]};
        const ResultadoRemessa r = ExecutaRemessa(s.db(), s.home(), s.settings(), quiet, pedido);
        if (!warned && !quiet.texts("inform").isEmpty() &&
            quiet.texts("inform").first() == QString::fromUtf8(kServidorDeTestes)) {
            s.ui().inform(quiet.texts("inform").first());
            warned = true;
        }
        PassoRemessa p = r.passos.empty() ? PassoRemessa{} : r.passos[0];
        if (!p.entregue && p.texto.isEmpty() && !quiet.texts("error").isEmpty())
            p.texto = quiet.texts("error").first();
        all = all && p.entregue;
        out << "send: " << SendLine(p) << Qt::endl;
        if (r.parada) {
            // What stops a run of the window stops this one too: an
            // out-of-date program, the authority's own trouble or a failed
            // transmission gets no further declaration through.
            for (size_t j = i + 1; j < pending.size(); ++j) {
                PassoRemessa skipped;
                skipped.chave = ChaveRemessa(pending[j].inscMun, pending[j].compet, pending[j].seq,
                                             pending[j].letra());
                skipped.tentada = false;
                out << "send: " << SendLine(skipped) << Qt::endl;
            }
            break;
        }
    }
    return all ? 0 : 1;
}

std::optional<Settings> LoadSettings(const ProgramHome& home, Interaction& ui) {
    QString why;
    auto settings = Settings::load(home.settingsIni(), &why);
    if (!settings)
        ui.error(QStringLiteral("O arquivo de configuração vardodec.ini é inválido (%1). "
                                "Corrija-o antes de prosseguir.")
                     .arg(why));
    return settings;
}

// Gives the back office's empty server database its tables and seed rows.
// Start-up cannot be used here: it reads tables that do not exist yet.
// backup [--to DIR]: the folder, or empty for Copias/; *why when the arguments are wrong.
std::optional<QString> BackupArgs(const QStringList& params, QString* why) {
    if (params.isEmpty()) return QString();
    if (params.size() == 2 && params[0] == QLatin1String("--to")) return params[1];
    if (params.size() == 1 && params[0].startsWith(QLatin1String("--to="))) return params[0].mid(5);
    *why = QStringLiteral("uso: backup [--to PASTA]");
    return std::nullopt;
}

int Backup(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    QString folder = BackupArgs(params, &why).value_or(QString());
    folder = folder.isEmpty() ? s.home().copias() : QFileInfo(folder).absoluteFilePath();
    const QString file = FazCopiaSeguranca(s, folder);
    if (file.isEmpty()) return 1;
    out << QDir::toNativeSeparators(file) << Qt::endl;
    return 0;
}

int Restore(Session& s, const QStringList& params, QTextStream& out) {
    const QString file = QFileInfo(TiraAspas(params[0])).absoluteFilePath();
    if (!QFileInfo(file).isFile()) {
        s.ui().error(QStringLiteral("O arquivo %1 não existe.").arg(file));
        return 1;
    }
    const Restauracao r = RestauraCopia(s, file);
    if (r != Restauracao::Restaurada) return 1;
    out << "schema: " << s.schemaVersion() << Qt::endl;
    return 0;
}

std::optional<QString> UpdateTablesArgs(const QStringList& params, QString* why) {
    if (params.isEmpty()) return QString();
    if (params.size() == 2 && params[0] == QLatin1String("--file") && !params[1].isEmpty())
        return params[1];
    *why = QStringLiteral("uso: update-tables [--file ARQUIVO]");
    return std::nullopt;
}

// "Atualização das Tabelas do Sistema": from the authority's FTP server, or
// with --file from an archive (or a loose selic.txt, ufm.txt, ...). One line
// per table loaded.
int UpdateTables(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const QString file = UpdateTablesArgs(params, &why).value_or(QString());
    PedidoAtualizacao pedido;
    if (!file.isEmpty()) {
        pedido.origem = PedidoAtualizacao::Origem::Arquivo;
        pedido.arquivo = QFileInfo(TiraAspas(file)).absoluteFilePath();
    }
    const ResultadoAtualizacao r = AtualizaTabelas(s, pedido);
    if (r.desfecho != ResultadoAtualizacao::Desfecho::Atualizada) return 1;
    for (const TabelaCarregada& t : r.carregadas)
        out << t.tabela << ": " << t.linhas << (t.linhas == 1 ? " linha" : " linhas") << Qt::endl;
    if (r.avisoNovo) out << "aviso: novo" << Qt::endl;
    return 0;
}

int CreateDatabaseCommand(const Options& o, QTextStream& out, QTextStream& err) {
    TerminalInteraction ui(err, o.answer);
    const ProgramHome home = ProgramHome::resolve(o.home);
    if (!QFileInfo::exists(home.netIni())) {
        ui.error(QStringLiteral("O comando create-database cria as tabelas no banco de dados do "
                                "servidor indicado em VARDOnet.ini (modo XALM), e não há "
                                "VARDOnet.ini em %1. O banco de dados local é criado pelo próprio "
                                "programa ao iniciar (vardodec init).")
                     .arg(home.root()));
        return 1;
    }
    const auto settings = LoadSettings(home, ui);
    if (!settings) return 1;
    Session session(home, *settings, ui);
    if (!session.connectServer()) return 1;
    try {
        CreateServerDatabase(session.db(), *settings);
    } catch (const Rejection& r) {
        ui.error(r.message());
        return 1;
    } catch (const DbError& e) {
        ui.error(QStringLiteral("Não foi possível criar as tabelas no banco de dados configurado "
                                "em VARDOnet.ini; nada foi alterado: %1")
                     .arg(e.engineText()));
        return 1;
    }
    out << "schema: " << session.schemaVersion() << Qt::endl;
    out << "tables: " << ExistingProgramTables(session.db()).size() << Qt::endl;
    return 0;
}

// The same tables and seed rows as plain SQL, for administrators who apply it
// with the engine's own client. The public bodies come from vardodec.ini.
int SchemaSqlCommand(const Options& o, const QStringList& params, QTextStream& out,
                     QTextStream& err) {
    Engine engine = Engine::PostgreSQL;
    if (!params.isEmpty()) {
        const bool option = params.size() == 2 && params[0] == QLatin1String("--engine");
        const QString name = option ? params[1].toLower() : QString();
        if (name == QLatin1String("sqlite"))
            engine = Engine::SQLite;
        else if (name != QLatin1String("postgresql"))
            return Usage(err, QStringLiteral("uso: schema-sql [--engine postgresql|sqlite]"));
    }
    TerminalInteraction ui(err, o.answer);
    const auto settings = LoadSettings(ProgramHome::resolve(o.home), ui);
    if (!settings) return 1;
    out << NewDatabaseSql(*settings, engine);
    out.flush();
    return 0;
}

}  // namespace

QDate TodayOption(const QString& value) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!shape.match(value).hasMatch()) return {};
    return QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
}

bool CommandPaints(const QStringList& args) {
    bool voucher = false, pdf = false;
    for (const QString& a : args) {
        voucher = voucher || a == QLatin1String("voucher");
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
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--today") || a.startsWith(QLatin1String("--today="))) {
            const QString value = a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1)
                                  : i + 1 < args.size()        ? args[++i]
                                                               : QString();
            const QDate date = TodayOption(value);
            if (!date.isValid())
                return Usage(err, QStringLiteral("--today precisa de uma data AAAA-MM-DD válida"));
            Clock::setFixed(QDateTime(date, QTime::currentTime()));
            todayScope.set = true;
        } else if (!o.rest.isEmpty()) {
            o.rest << a;
        } else if (a == QLatin1String("--home")) {
            if (i + 1 >= args.size())
                return Usage(err, QStringLiteral("--home precisa de uma pasta"));
            o.home = args[++i];
        } else if (a.startsWith(QLatin1String("--home="))) {
            o.home = a.mid(7);
        } else if (a == QLatin1String("--yes") || a == QLatin1String("--no")) {
            o.answer = a == QLatin1String("--yes");
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kUsage;
            return 0;
        } else if (a.startsWith(QLatin1String("-"))) {
            return Usage(err, QStringLiteral("opção desconhecida: %1").arg(a));
        } else {
            o.rest << a;
        }
    }
    if (o.rest.isEmpty()) return Usage(err, QStringLiteral("falta o comando"));
    if (o.rest.first() == QLatin1String("schema-sql"))
        return SchemaSqlCommand(o, o.rest.mid(1), out, err);
    if (o.rest.first() == QLatin1String("create-database")) {
        if (o.rest.size() != 1)
            return Usage(err, QStringLiteral("número de argumentos errado para create-database"));
        const int rc = CreateDatabaseCommand(o, out, err);
        out.flush();
        err.flush();
        return rc;
    }

    using Handler = std::function<int(Session&, const QStringList&, QTextStream&)>;
    // Arguments: a fixed count, or -1 with a check that tells what is wrong.
    struct Command {
        int args;
        Handler run;
        std::function<QString(const QStringList&)> check = {};
    };
    const std::map<QString, Command> commands{
        {QStringLiteral("init"),
         {0, [](Session& s, const QStringList&, QTextStream& o) { return Init(s, o); }}},
        {QStringLiteral("info"),
         {0, [](Session& s, const QStringList&, QTextStream& o) { return Info(s, o); }}},
        {QStringLiteral("recalc"),
         {3, Recalc,
          [](const QStringList& p) {
              QString why;
              DeclarationArgs(QStringLiteral("recalc"), p, &why);
              return why;
          }}},
        {QStringLiteral("prepare"),
         {3, Prepare,
          [](const QStringList& p) {
              QString why;
              DeclarationArgs(QStringLiteral("prepare"), p, &why);
              return why;
          }}},
        {QStringLiteral("verify"),
         {3, Verify,
          [](const QStringList& p) {
              QString why;
              DeclarationArgs(QStringLiteral("verify"), p, &why);
              return why;
          }}},
        {QStringLiteral("nfse-values"),
         {3, NfseValues,
          [](const QStringList& p) {
              QString why;
              DeclarationArgs(QStringLiteral("nfse-values"), p, &why);
              return why;
          }}},
        {QStringLiteral("declarant-add"), {1, DeclarantAdd}},
        {QStringLiteral("entry-add"),
         {5, EntryAdd,
          [](const QStringList& p) {
              QString why;
              BookkeepingArgs(p, &why);
              return why;
          }}},
        {QStringLiteral("voucher"),
         {-1, Voucher,
          [](const QStringList& p) {
              QString why;
              VoucherArgs(p, &why);
              return why;
          }}},
        {QStringLiteral("package"),
         {-1, Package,
          [](const QStringList& p) {
              QString why;
              PackageArgs(p, &why);
              return why;
          }}},
        {QStringLiteral("send"),
         {-1, Send,
          [](const QStringList& p) {
              QString why;
              SendArgs(p, &why);
              return why;
          }}},
        {QStringLiteral("backup"),
         {-1, Backup,
          [](const QStringList& p) {
              QString why;
              BackupArgs(p, &why);
              return why;
          }}},
        {QStringLiteral("restore"), {1, Restore}},
        {QStringLiteral("update-tables"),
         {-1, UpdateTables,
          [](const QStringList& p) {
              QString why;
              UpdateTablesArgs(p, &why);
              return why;
          }}},
        {QStringLiteral("reorganize"),
         {0, [](Session& s, const QStringList&,
                QTextStream&) { return Reorganiza(s) == Reorganizacao::Reorganizada ? 0 : 1; }}},
        {QStringLiteral("repair-tables"),
         {0,
          [](Session& s, const QStringList&, QTextStream&) { return ReparaTabelas(s) ? 0 : 1; }}},
        {QStringLiteral("new-declaration"),
         {-1, NewDeclaration,
          [](const QStringList& p) {
              QString why;
              NewDeclarationArgs(p, &why);
              return why;
          }}},
    };
    const auto it = commands.find(o.rest.first());
    if (it == commands.end())
        return Usage(err, QStringLiteral("comando desconhecido: %1").arg(o.rest.first()));
    const QStringList params = o.rest.mid(1);
    if (it->second.args >= 0 && params.size() != it->second.args)
        return Usage(err,
                     QStringLiteral("número de argumentos errado para %1").arg(o.rest.first()));
    if (it->second.check)
        if (const QString why = it->second.check(params); !why.isEmpty()) return Usage(err, why);

    auto opened = Open(o, err);
    if (!opened) {
        err.flush();
        return 1;
    }
    try {
        const int rc = it->second.run(*opened->session, params, out);
        out.flush();
        err.flush();
        return rc;
    } catch (const DbError& e) {
        err << DatabaseMessage(e, opened->session->db().params().databaseName,
                               QString::fromUtf8(kUpgradeFailedMessage))
            << Qt::endl;
        return 1;
    }
}

}  // namespace vardo
