/*
 * Tests the import of a chart-of-accounts file in fixed columns, the end of that import on the
 * window, and the lookup and copy of a declarant's chart, each run on every database engine. The
 * fixture registers a second declarant, writes the given lines to plano.txt in the test home, runs
 * ImportaArquivoPlanoDeContas and collects each stored account through its callback. contas()
 * reads CtaServ back in a fixed order and listaDeErros() reads the ArqErrosTemp.txt list the
 * import leaves behind. Each test can then compare counts, stored rows, callback order and the
 * exact error text.
 */
#include "CalcFixture.h"

#include "Rejection.h"
#include "io/ImportaPlanoContas.h"
#include "model/Bookkeeping.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::FileBytes;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

// Reads a literal as UTF-8; used for every expected text with accented letters.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// A line of the account file: registration in 1 to 8, code in 9 to 33,
// description in 34 to 99, rate from 100 on.
QString Linha(const QString& insc, const QString& cod, const QString& desc, const QString& aliq) {
    // Fields are padded with spaces to 8, 25 and 66 characters but never cut, so the rate starts
    // at the 100th character only while each field fits. A 51-character description still fits its
    // 66 columns and is refused by the 50-character rule instead. Linha("00123420", "1.01",
    // "Tarifas", "5,0") is 99 + 3 = 102 characters.
    return insc.leftJustified(8) + cod.leftJustified(25) + desc.leftJustified(66) + aliq;
}

// Each TEST_P below runs once per engine; db(), home and session come from the base fixture.
class ImportaPlanoContasTest : public OnEachEngine<vardo::test::CalcFixture> {
protected:
    static constexpr int kBanco = 12345628;        // another registered declarant
    static constexpr int kSemCadastro = 12345636;  // valid, not registered here

    void SetUp() override {
        OnEachEngine<CalcFixture>::SetUp();
        // Skips the inserts when the base SetUp has stopped the test.
        if (stopped()) return;
        // Registers kBanco so lines naming it import and so it can serve as the source chart in
        // the lookup and copy tests. kSemCadastro is never inserted, which is what makes its lines
        // fail as not registered.
        Insert(db(), "CadContrib", {{"ctrInscMun", kBanco}, {"ctrSaldoComp", 0.0}});
    }
    // Stores an account directly, without the import's checks; the lookup test relies on this to
    // store a description with a quote.
    void conta(int insc, const QString& cod, const QString& desc, double aliq) {
        Insert(db(), "CtaServ",
               {{"ctrInscMun", insc}, {"ctaCod", cod}, {"ctaDesc", desc}, {"ctaAliq", aliq}});
    }
    // Every account as "declarant code description rate", codes trimmed.
    QStringList contas() {
        // Ordering by declarant and trimmed code gives a fixed list whatever the insert order, and
        // places " 1.02" between 1.01 and 1.03.
        QSqlQuery q = db().exec(
            "select ctrInscMun, ctaCod, ctaDesc, ctaAliq from CtaServ order by ctrInscMun, "
            "trim(ctaCod)");
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(q.value(0).toInt())
                       .arg(q.value(1).toString().trimmed(), q.value(2).toString())
                       .arg(q.value(3).toDouble());
        return out;
    }
    // Writes the lines as the Windows code page with CR LF and imports them.
    ImportacaoPlano importa(const QStringList& lines, bool utf8 = false) {
        QByteArray bytes;
        // Every line, the last one included, ends in CR LF. With utf8 set, each ç takes two bytes,
        // so byte and character positions part ways after it.
        for (const QString& l : lines) bytes += (utf8 ? l.toUtf8() : l.toLatin1()) + "\r\n";
        // Overwrites plano.txt on each call, so each import reads only the lines of its own call.
        home.writeFile("plano.txt", bytes);
        // The callback records "declarant code" for each stored account, in the order the import
        // stores them.
        return ImportaArquivoPlanoDeContas(
            db(), ui, session->lists(), home.home(), home.home().path("plano.txt"),
            [&](const auto& c) { added << QString::number(c.inscMun) + " " + c.cod; });
    }
    QString listaDeErros() {
        // The import writes its error list to ArqErrosTemp.txt in the test home. Decoding it as
        // Latin-1 and matching the accented expected messages shows the list is written in that
        // encoding.
        return QString::fromLatin1(FileBytes(home.home().path("ArqErrosTemp.txt")));
    }

    // Collects the texts shown to the user; the lookup test compares them in order.
    RecordingInteraction ui;
    // Filled by the import callback in importa().
    QStringList added;
};

// Every check of a line in its order; a line with any problem is left out and
// reported with its messages, itself and an empty line. Good lines go in,
// whichever declarant they name.
TEST_P(ImportaPlanoContasTest, AddsTheGoodLinesAndListsEveryProblemOfTheOthers) {
    // Cut to 99 characters, the line ends before the rate column, so it has three fields and gets
    // only the field-count message.
    const QString curta = Linha("00123420", "1.09", "Sem aliquota", "").left(99);
    // Of these nine lines, the first, second and last are stored and the other six each fail at
    // least one check. 001234X0 is reported as an invalid registration but not as unregistered.
    // 7,0 is refused as a percentage while 5, 2,5 and " 2,5 " pass. The second 1.01 is refused
    // because the first 1.01 of the same file was already stored.
    const QStringList lines = {
        Linha("00123420", "1.01", "Tarifas", "5,0"),
        Linha("12345628", "7.1", U("Serviços de cobrança"), "5"),  // "5" is "5,0"
        curta,                                                     // three fields only
        Linha("001234X0", "1.02", "Desc'ruim", "abc"),             // every later check too
        Linha("12345636", "1.03", "Outra", "2,5"),
        Linha("00123420", "1.04\tx", "Juros", "7,0"),
        Linha("00123420", "1.05", QString(51, QLatin1Char('d')), "2,0"),
        Linha("00123420", "1.01", "De novo", "2,0"),
        Linha("00123420", "1.06", "Receitas", " 2,5 "),
    };
    const ImportacaoPlano feita = importa(lines);
    EXPECT_EQ(feita.incluidas, 3);
    EXPECT_EQ(feita.linhasComErro, 6);
    // Sorted by declarant and code, so 12345628 comes last though its line was second; its rate
    // "5" is stored as 5.
    EXPECT_EQ(contas(), QStringList({"123420 1.01 Tarifas 5", "123420 1.06 Receitas 2.5",
                                     U("12345628 7.1 Serviços de cobrança 5")}));
    // The callback order follows the file, not the sorted table.
    EXPECT_EQ(added, QStringList({"123420 1.01", "12345628 7.1", "123420 1.06"}));

    // Each refused line gives its messages in check order, then the line exactly as read, then an
    // empty line, all with CR LF; the duplicate's message ends with a colon before the line.
    const QString expected =
        U("*** A quantidade de campos informados não corresponde ao formato a ser importado\r\n") +
        curta + "\r\n\r\n" + U("*** Inscrição Municipal não é um valor válido\r\n") +
        U("*** Descrição contém caracter inválido ou TAB ou aspas\r\n") +
        U("*** Alíquota ISS não é um valor numérico válido\r\n") + lines[3] + "\r\n\r\n" +
        U("*** Inscrição Municipal não cadastrada\r\n") + lines[4] + "\r\n\r\n" +
        U("*** Código da conta contém caracter inválido ou TAB ou aspas\r\n") +
        U("*** Percentual da alíquota ISS inválida\r\n") + lines[5] + "\r\n\r\n" +
        U("*** Descrição da conta com mais de 50 caracteres\r\n") + lines[6] + "\r\n\r\n" +
        U("*** Conta já registrada no plano de contas:\r\n") + lines[7] + "\r\n\r\n";
    // Compared as std::string so a mismatch prints both texts.
    EXPECT_EQ(listaDeErros().toStdString(), expected.toStdString());
}

// A line the engine refuses for another reason is reported and the file goes
// on: on PostgreSQL too, where a failed statement would end the transaction.
TEST_P(ImportaPlanoContasTest, AStoringErrorIsReportedAndTheRestStillGoesIn) {
    // A trigger refuses only code 9.99. SQLite raises inside the trigger itself, while PostgreSQL
    // needs a plpgsql function that the trigger executes.
    if (db().engine() == Engine::SQLite) {
        db().exec(
            "create trigger falha before insert on CtaServ when new.ctaCod = '9.99' "
            "begin select raise(abort, 'falha simulada'); end");
    } else {
        db().exec(
            "create or replace function vardo_test_fail() returns trigger language plpgsql "
            "as $$ begin raise exception 'falha simulada'; end $$");
        db().exec(
            "create trigger falha before insert on CtaServ for each row when "
            "(new.ctaCod = '9.99') execute function vardo_test_fail()");
    }
    // The failing line comes first, so the storing of 1.01 afterwards shows the import goes on
    // after an engine error.
    const ImportacaoPlano feita = importa(
        {Linha("00123420", "9.99", "Falha", "5,0"), Linha("00123420", "1.01", "Tarifas", "5,0")});
    EXPECT_EQ(feita.incluidas, 1);
    EXPECT_EQ(contas(), QStringList({"123420 1.01 Tarifas 5"}));
    // Split on CR LF, the list holds the message with the engine's text, then the line itself,
    // then the empty separator; the ASSERT guards the indexing.
    const QStringList lista = listaDeErros().split("\r\n");
    ASSERT_GE(lista.size(), 3);
    EXPECT_TRUE(lista[0].startsWith(U("*** Erro de gravação no banco de dados(CtaServ): ")))
        << lista[0].toStdString();
    EXPECT_TRUE(lista[0].contains("falha simulada")) << lista[0].toStdString();
    EXPECT_EQ(lista[1], Linha("00123420", "9.99", "Falha", "5,0"));
}

// Positions count characters, however many bytes the file spends on them.
TEST_P(ImportaPlanoContasTest, AFileWrittenInUtf8IsReadAsUtf8) {
    // The description holds two ç, each two bytes in UTF-8, and importa() passes no encoding to
    // the import. Reading the rate as 5 shows the file was read as UTF-8 and its columns cut by
    // character.
    importa({Linha("00123420", U("1.01"), U("Serviços de cobrança"), "5,0")}, true);
    EXPECT_EQ(contas(), QStringList({U("123420 1.01 Serviços de cobrança 5")}));
}

TEST_P(ImportaPlanoContasTest, AFileThatCannotBeReadWritesNothing) {
    // nao-existe.txt is never written, so opening it fails.
    const QString nome = home.home().path("nao-existe.txt");
    // The name is passed between quotes, and the expected message shows it between one pair only;
    // no callback is given here.
    EXPECT_EQ(vardo::test::RefusalMessage([&] {
                  ImportaArquivoPlanoDeContas(db(), ui, session->lists(), home.home(),
                                              "\"" + nome + "\"");
              }),
              U("Não foi possível ler o arquivo \"") + nome + U("\".\nVerifique se está correto."));
    // The refused file leaves CtaServ empty.
    EXPECT_TRUE(contas().isEmpty());
}

// The end of a file import on the window: the count, or the question about
// the error list and where it was kept.
TEST_P(ImportaPlanoContasTest, TheEndTellsTheCountAndOffersTheErrorList) {
    const QString question = U("Carga do arquivo com erro.\nDeseja salvar a lista de erros?");
    const QString pasta = home.home().path("Escolhida");
    // One good line gives the singular count and two give the plural. A duplicate pair leaves one
    // line stored and one refused, which switches to the "registro(s)" wording followed by the
    // question. With every line failing only the question appears, and a yes saves the list into
    // the chosen folder.
    struct Case {
        QStringList lines;
        bool yes;
        QStringList texts;
    } cases[] = {
        {{Linha("00123420", "1.01", "A", "5,0")}, false, {U("1 registro incluído com sucesso!")}},
        {{Linha("00123420", "1.02", "A", "5,0"), Linha("00123420", "1.03", "B", "5,0")},
         false,
         {U("2 registros incluídos com sucesso!")}},
        {{Linha("00123420", "1.04", "A", "5,0"), Linha("00123420", "1.04", "A", "5,0")},
         false,
         {U("1 registro(s) incluído(s) com sucesso!"), question}},
        // Every line failing: only the question.
        {{Linha("12345636", "1.05", "A", "5,0"), "x"},
         true,
         {question, U("Lista de erros gravada em ") +
                        QDir::toNativeSeparators(pasta + "/Erros_Importacao_Plano_Contas.txt")}},
    };
    // Each case imports its lines and then runs ConcluiImportacaoPlano with a fresh
    // RecordingInteraction. That interaction answers the question with the case's yes or no, and
    // the folder chooser records the folder offered and returns pasta.
    for (const Case& c : cases) {
        RecordingInteraction fim;
        fim.answerConfirm(c.yes);
        QString offered;
        ConcluiImportacaoPlano(fim, home.home(), importa(c.lines), [&](const QString& inicio) {
            offered = inicio;
            return std::optional<QString>(pasta);
        });
        EXPECT_EQ(fim.texts(), c.texts);
        // The chooser is called only after a yes, and it is offered home's erros() folder.
        EXPECT_EQ(offered, c.yes ? home.home().erros() : QString());
    }
    // The saved copy matches ArqErrosTemp.txt as the last case left it, since each import rewrites
    // that file.
    EXPECT_EQ(FileBytes(pasta + "/Erros_Importacao_Plano_Contas.txt"),
              FileBytes(home.home().path("ArqErrosTemp.txt")));
    EXPECT_TRUE(QDir(home.home().erros()).exists());
}

TEST_P(ImportaPlanoContasTest, TheLookupRefusesAMissingOrUnfitChart) {
    // Two accounts for kBanco make a chart the lookup accepts.
    conta(kBanco, "1.01", "Tarifas", 5.0);
    conta(kBanco, "1.02", "Juros", 2.5);
    const auto found = PesquisaPlanoDeContas(db(), ui, "12345628");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[1].desc.toStdString(), "Juros");
    EXPECT_TRUE(ui.texts().isEmpty());

    // A blank entry, a declarant with no chart and a chart with a quote in a description each give
    // no result and one message, in the order checked at the end. The blanks around " 12345628 "
    // are trimmed, as the third message shows the registration without them.
    EXPECT_FALSE(PesquisaPlanoDeContas(db(), ui, "  "));
    EXPECT_FALSE(PesquisaPlanoDeContas(db(), ui, "12345636"));
    conta(kBanco, "1.03", "D'Avila", 2.5);
    EXPECT_FALSE(PesquisaPlanoDeContas(db(), ui, " 12345628 "));
    EXPECT_EQ(ui.texts(),
              QStringList({U("Digite a Inscrição Municipal"),
                           U("Inscrição Municipal não cadastrada ou sem plano de contas"),
                           U("O plano de contas da inscrição 12345628 apresenta problemas.\n"
                             "Verifique o plano de contas antes de prosseguir.")}));
}

// The copy skips the codes the declarant already has (blanks around them
// ignored) and counts only what it added; its prepared declarations open again.
TEST_P(ImportaPlanoContasTest, TheCopySkipsCodesTheDeclarantHasAndReopensItsDeclarations) {
    // kBanco holds 1.01 to 1.03 and kInsc already has " 1.02"; CopiaPlanoDeContas(db, ui, kInsc,
    // kBanco) copies into kInsc from kBanco.
    conta(kBanco, "1.01", "Tarifas", 5.0);
    conta(kBanco, "1.02", "Juros", 2.5);
    conta(kBanco, "1.03", "Outras", 2.0);
    // The leading blank is ignored when codes are compared, so 1.02 is skipped and kInsc keeps
    // Minha at 3.
    conta(kInsc, " 1.02", "Minha", 3.0);
    // A prepared ("P") bookkeeping of kInsc, which the copy is expected to reopen.
    const BookkeepingKey preparada = bookkeeping(TipoEsc::RegEsp, 0, kCompet, 0, "P");

    QStringList copied;
    EXPECT_EQ(CopiaPlanoDeContas(db(), ui, kInsc, kBanco,
                                 [&](const ContaDoPlano& c) {
                                     // Codes are trimmed before recording.
                                     copied << QString::number(c.inscMun) + " " + c.cod.trimmed();
                                 }),
              2);
    EXPECT_EQ(copied, QStringList({"123420 1.01", "123420 1.03"}));
    EXPECT_EQ(contas(), QStringList({"123420 1.01 Tarifas 5", "123420 1.02 Minha 3",
                                     "123420 1.03 Outras 2", "12345628 1.01 Tarifas 5",
                                     "12345628 1.02 Juros 2.5", "12345628 1.03 Outras 2"}));
    EXPECT_EQ(stored(preparada, "escSituacao").toString().trimmed().toStdString(), "A");
    // A second copy finds every code present, adds nothing and returns 0; its callback is
    // optional.
    EXPECT_EQ(CopiaPlanoDeContas(db(), ui, kInsc, kBanco), 0);
}

// Only a count of exactly one takes the singular, and zero is plural; this test needs no database.
TEST(RegistrosIncluidos, OneIsSingular) {
    EXPECT_EQ(RegistrosIncluidos(0), U("0 registros incluídos com sucesso!"));
    EXPECT_EQ(RegistrosIncluidos(1), U("1 registro incluído com sucesso!"));
    EXPECT_EQ(RegistrosIncluidos(12), U("12 registros incluídos com sucesso!"));
}

// Instantiates this fixture's parameterized tests over the engines.
VARDO_ON_EACH_ENGINE(ImportaPlanoContasTest);

}  // namespace
