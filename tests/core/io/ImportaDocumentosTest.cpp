/*
 * Tests the import of text files of services provided, services taken and account balances into a
 * declarant's bookkeepings. Each test builds the file's bytes with Arquivo from lines made by
 * Prestado, Tomado or a local lambda. The fixture's importa writes those bytes and runs
 * ImportaDocumentos, and the test then checks the counts in ResultadoImportacao, the error list
 * that erros reads back and the rows stored. SetUp fixes the clock, sets the declarant's CNPJ and
 * authorises a range of documents, so the default lines pass those checks unless a test changes a
 * field. SeparaCampos is also tested on its own, and an Interaction that throws part way shows
 * that an interrupted file keeps none of its lines.
 */
#include "CalcFixture.h"

#include "Clock.h"
#include "CodePage.h"
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "io/ImportaDocumentos.h"
#include "model/Bookkeeping.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <stdexcept>

namespace vardo::test {
namespace {

// The lines of a file as the other system writes them: fields joined by tabs,
// CR LF, Windows code page.
QByteArray Arquivo(const QStringList& linhas) {
    QByteArray out;
    for (const QString& l : linhas) {
        // encode appends to out, so the lines pile up in order, and each one, the last included,
        // ends with CR LF; an empty list gives an empty file.
        CodePage::windows1252().encode(l, out);
        out += "\r\n";
    }
    return out;
}

// An empty field keeps its place: {"a", "", "b"} becomes "a\t\tb".
QString Linha(const QStringList& campos) {
    return campos.join(QLatin1Char('\t'));
}

// A services-provided line of declarant 123420 for January 2024, bookkeeping
// 1, with the fields given replacing the defaults (numbered from 1).
QString Prestado(const QMap<int, QString>& troca = {}, int campos = 22) {
    // Going by what the tests check, field 3 picks the bookkeeping, 6 marks a cancelled document,
    // 9 is the series, 10 the number, 11 the value and 12 the rate in percent, so 1000,00 at 5
    // gives the stored tax of 50.
    QStringList f = {"00123420", "202401", "1", "0", "P", "N", "20240115", "1", "1", "5", "1000,00",
                     "5",        "0",      "",  "",  "",  "",  "",         "0", "0", "",  "0"};
    // A smaller campos drops trailing fields to make a wrong-field-count line; troca keys are
    // 1-based, so key 10 replaces f[9].
    f = f.mid(0, campos);
    for (auto it = troca.begin(); it != troca.end(); ++it) f[it.key() - 1] = it.value();
    return Linha(f);
}

// A services-taken line: 26 fields, bookkeeping 1, a provider by CNPJ.
QString Tomado(const QMap<int, QString>& troca = {}) {
    // Going by the tests, field 3 picks the bookkeeping, 9 is the series, 10 the number, 12 the
    // value, 14 the rate, 15 and 16 two withheld taxes and 18 the provider's CNPJ.
    QStringList f = {
        "00123420",  "202401", "1",       "0", "N", "20240110", "",  "1", "1",
        "7",         "",       "1000,00", "0", "0", "0",        "0", "",  "11444777000161",
        "Prestador", "",       "",        "",  "",  "",         "0", "0"};
    for (auto it = troca.begin(); it != troca.end(); ++it) f[it.key() - 1] = it.value();
    return Linha(f);
}

class ImportaDocumentosTest : public CalcFixture {
protected:
    // The clock is fixed before the base SetUp runs, so the whole setup already sees 1 March 2024.
    void SetUp() override {
        // Documents of January 2024 stay within the six years a taken one may be old.
        Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        CalcFixture::SetUp();
        // A stopped fixture has no usable database, so nothing more is set up.
        if (stopped()) return;
        db().exec(QStringLiteral(
            "update CadContrib set ctrCNPJCPF = '11222333000181' where ctrInscMun = 123420"));
        // Kind 1, series "01", numbers 1 to 1000: Prestado's default document falls inside this
        // range, while number 2000 falls outside it.
        Insert(db(), "DocFisc",
               {{"ctrInscMun", kInsc},
                {"dcfEspDoc", 1},
                {"dcfSerie", "01"},
                {"dcfInicial", 1},
                {"dcfFinal", 1000},
                {"dcfAut", "123"}});
        prestados = bookkeeping(TipoEsc::RecBruta);
    }
    void TearDown() override {
        // An empty QDateTime releases the fixed time, which one test moves to 2031.
        Clock::setFixed({});
        CalcFixture::TearDown();
    }
    ResultadoImportacao importa(ArquivoImportacao tipo, const QByteArray& bytes,
                                QChar separador = QLatin1Char('\t')) {
        // Each call overwrites entrada.txt and names the same erros.txt, and the tests read
        // erros() straight after a call, expecting only that call's list.
        home.writeFile(QStringLiteral("entrada.txt"), bytes);
        return ImportaDocumentos(*session, tipo, home.root() + QStringLiteral("/entrada.txt"),
                                 separador, home.root() + QStringLiteral("/erros.txt"));
    }
    // The error list, line by line, as the user reads it.
    QStringList erros() {
        // A missing error file fails the expectation, and readAll then gives empty text, which
        // reads as an empty list.
        QFile f(home.root() + QStringLiteral("/erros.txt"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = CodePage::windows1252().decode(f.readAll());
        EXPECT_TRUE(text.isEmpty() || text.endsWith(QLatin1String("\r\n")));
        // Removing only the final CR LF keeps the blank line after an echoed line:
        // "A\r\nB\r\n\r\n" becomes ["A", "B", ""].
        text.chop(2);
        return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
    }
    int count(const char* table) {
        return db().count(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)));
    }
    BookkeepingKey prestados;
};

using ImportaDocumentosEngines = OnEachEngine<ImportaDocumentosTest>;
// Each TEST_P below runs once per instantiation that this macro registers; each TEST_F runs once.
VARDO_ON_EACH_ENGINE(ImportaDocumentosEngines);

TEST(SeparaCampos, CutsAtTheSeparatorAndTrimsEachField) {
    const struct {
        const char* line;
        char sep;
        QStringList fields;
    } cases[] = {
        {"a\tb\t", '\t', {"a", "b"}},       // a separator at the end adds no field
        {"a\t\tb", '\t', {"a", "", "b"}},   // two in a row give an empty one
        {" a \t b ", '\t', {"a", "b"}},     // blanks trimmed
        {"a\tb< c <", '<', {"a\tb", "c"}},  // a tab is text under "<"
        {"", '\t', {}},
    };
    // The line goes in the failure message, so a broken case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(SeparaCampos(QString::fromUtf8(c.line), QLatin1Char(c.sep)), c.fields) << c.line;
}

TEST_P(ImportaDocumentosEngines, StoresADocumentOnceAndReopensAPreparedDeclaration) {
    // Both the declaration and the bookkeeping are marked 'P', so the test can check that
    // importing reopens the declaration ('A').
    db().exec(QStringLiteral("update DclMensal set dcmSituacao = 'P'"));
    db().exec(QStringLiteral("update Escrit set escSituacao = 'P'"));
    // A document of another kind with sequence 7 gives the bookkeeping a greatest sequence, which
    // the new documents must follow.
    service(prestados, {{"svpEspDoc", 99}, {"svpNumDoc", "1"}});
    db().exec(QStringLiteral("update ServPrest set svpSeqDoc = 7"));
    const ResultadoImportacao r =
        importa(ArquivoImportacao::Prestados,
                Arquivo({Prestado({{9, "1"}}), Prestado({{9, "1"}, {10, "0005"}}),
                         Prestado({{6, "S"}, {11, "0"}, {12, "0"}})}));
    EXPECT_EQ(r.importados, 2);  // the cancelled one is never a duplicate
    EXPECT_EQ(r.rejeitados, 1);
    // Each refused line produces its messages, then the line itself, then a blank line.
    EXPECT_EQ(erros(), (QStringList{"*** Documento já incluído anteriormente",
                                    Prestado({{9, "1"}, {10, "0005"}}), ""}));
    EXPECT_EQ(db().scalar("select dcmSituacao from DclMensal").toString().toStdString(), "A");
    QSqlQuery q = db().exec(QStringLiteral(
        "select svpSeqDoc, svpSerDoc, svpNumDoc, svpValServ, svpImpAliq, svpImpValor, svpDocCanc "
        "from ServPrest where svpEspDoc = 1 order by svpSeqDoc"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 8);  // after the bookkeeping's greatest number
    // The series "1" from the file is stored as "01".
    EXPECT_EQ(q.value(1).toString().trimmed().toStdString(), "01");
    EXPECT_EQ(q.value(2).toString().trimmed().toStdString(), "5");
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 1000);
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 5);
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 50);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(6).toString().toStdString(), "S");
    EXPECT_DOUBLE_EQ(q.value(5).toDouble(), 0);
}

TEST_F(ImportaDocumentosTest, RefusesEachServicesProvidedLineWithItsMessages) {
    // With no rate for bookkeeping 17 and with the two extra bookkeepings present, lines naming 17
    // or 20 in field 3 find a bookkeeping but no rate.
    db().exec(QStringLiteral("delete from aliquota where aliqEscrit = 17"));
    bookkeeping(TipoEsc::PlanoSau);
    bookkeeping(TipoEsc::NFSE);
    const struct {
        QString line;
        QStringList messages;  // the line itself follows, unless it is not echoed
        bool echoed = true;
    } cases[] = {
        {Prestado({}, 19) + "\t",
         {"*** A quantidade de campos informados não corresponde ao formato a ser importado"},
         false},
        {Prestado({{1, "abc"}, {2, "x"}}),
         {"*** Inscrição Municipal inválida",
          "*** Data de competência (aaaamm) inválida ou Competência já fechada"}},
        {Prestado({{2, "202402"}, {7, "20240215"}}),
         {"*** Data de competência (aaaamm) inválida ou Competência já fechada"}},
        {Prestado({{3, "20"}, {8, "88"}, {10, "0"}, {12, "0"}, {22, "10"}}),
         {"*** Valores de NFSE devem ser informados diretamente na aba correspondente da "
          "escrituração"}},
        // A cancelled document carries neither value nor rate.
        {Prestado({{6, "S"}}), {"*** Valor do serviço inválido", "*** Alíquota inválida"}},
        {Prestado({{7, "20240231"}}), {"*** Data do documento inválida (aaaammdd)"}},
        {Prestado({{10, "2000"}}),
         {"*** Espécie/Série/Numeração de documento não autorizado. Verifique a pasta "
          "\"Documentos Fiscais\" no cadastro do contribuinte"}},
        {Prestado({{13, "10"}, {15, "11444777000161"}, {12, "0,5"}}),
         {"*** Valor de substituição tributária não pode ser maior do que o valor do imposto "
          "sob o serviço."}},
        {Prestado({{14, "13744321"}, {13, "1"}}),
         {"Não é mais permitido o uso desta inscrição. Caso o substituto tributário não seja "
          "inscrito no Município de Quelmar, informar CNPJ.",
          "*** Para Substituição Tributária deve ser informado o valor retido e a inscrição ou "
          "CPF/CNPJ do substituto triibutário"}},
        {Prestado({{11, "1.000,00"}}), {"*** Valor do serviço inválido"}},
        // The rate of a health plan comes from the rate table, which has none here.
        {Prestado({{3, "17"}, {10, "6"}}), {"*** Alíquota inválida"}},
    };
    for (const auto& c : cases) {
        // Each case is imported alone, so the error file holds only that line's messages.
        const ResultadoImportacao r = importa(ArquivoImportacao::Prestados, Arquivo({c.line}));
        EXPECT_EQ(r.rejeitados, 1) << c.line.toStdString();
        QStringList expected = c.messages;
        if (c.echoed) expected << c.line << "";
        EXPECT_EQ(erros().join("\n").toStdString(), expected.join("\n").toStdString());
    }
    // None of the cases stored anything.
    EXPECT_EQ(count("ServPrest"), 0);

    // With a rate in force, the health plan's document takes it whatever the file says.
    Insert(db(), "aliquota", {{"aliqEscrit", 17}, {"aliqCompet", 202301}, {"aliqValor", 2.5}});
    EXPECT_EQ(importa(ArquivoImportacao::Prestados, Arquivo({Prestado({{3, "17"}, {10, "6"}})}))
                  .importados,
              1);
    EXPECT_DOUBLE_EQ(db().scalar("select svpImpValor from ServPrest").toDouble(), 25);
}

TEST_P(ImportaDocumentosEngines, HoldsWithheldTaxesOfServicesTakenAgainstTheTax) {
    // 1000 at 1 % is 10,00: a substitution tax may pass it by a cent, a joint one not at all.
    const ResultadoImportacao r =
        importa(ArquivoImportacao::Tomados,
                Arquivo({Tomado({{14, "1"}, {15, "10,01"}}),
                         Tomado({{10, "8"}, {14, "1"}, {16, "10,01"}}), Tomado({{10, "7"}})}));
    EXPECT_EQ(r.importados, 1);
    EXPECT_EQ(r.rejeitados, 2);
    const QStringList e = erros();
    // Two refused lines, each with a message, an echo and a blank line, make six entries.
    ASSERT_EQ(e.size(), 6) << e.join("\n").toStdString();
    EXPECT_EQ(e[0].toStdString(),
              "*** Valor de responsabilidade fiscal informado é maior do que o valor calculado "
              "pelo programa: 10,00");
    // The same provider's document again: already declared.
    EXPECT_EQ(e[3].toStdString(), "*** Documento já incluído anteriormente");
    QSqlQuery q = db().exec(QStringLiteral(
        "select svtAliqST, svtAliqRS, svtValST, svtTipoServ, svtSeqDoc from ServTom"));
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 1);
    // The file's joint-tax field is empty, so its rate and the service type stay NULL.
    EXPECT_TRUE(q.value(1).isNull());
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 10.01);
    EXPECT_TRUE(q.value(3).isNull());
    EXPECT_EQ(q.value(4).toInt(), 1);
}

TEST_F(ImportaDocumentosTest, ServicesTakenOfAnElectronicInvoiceBookkeepingKeepTheLastLine) {
    bookkeeping(TipoEsc::NFSE);
    bookkeeping(TipoEsc::PlanoSau);
    const ResultadoImportacao r =
        importa(ArquivoImportacao::Tomados,
                Arquivo({Tomado({{3, "20"}, {10, "1"}}), Tomado({{3, "20"}, {10, "2"}}),
                         Tomado({{3, "17"}, {5, "P"}, {11, "1"}}), Tomado({{3, "17"}, {5, "P"}})}));
    // Three lines are counted as imported while only two rows remain, because the second NFSE line
    // replaced the first.
    EXPECT_EQ(r.importados, 3);
    EXPECT_EQ(erros().value(0).toStdString(),
              "*** O tipo de serviço é inválido para esta escrituração");
    EXPECT_EQ(db().scalar("select svtNumDoc from ServTom where escTipoEsc = 20")
                  .toString()
                  .trimmed()
                  .toStdString(),
              "2");
    EXPECT_EQ(count("ServTom"), 2);
    // The empty service-type field of the health plan line is stored as 0.
    EXPECT_EQ(db().scalar("select svtTipoServ from ServTom where escTipoEsc = 17").toInt(), 0);
}

TEST_F(ImportaDocumentosTest, ATakenDocumentIsFoundAgainWhateverHowItsSeriesIsWritten) {
    // Stored as "01", the series "1" of the second file is the same document.
    EXPECT_EQ(importa(ArquivoImportacao::Tomados, Arquivo({Tomado({{9, "1"}})})).importados, 1);
    const ResultadoImportacao again =
        importa(ArquivoImportacao::Tomados, Arquivo({Tomado({{9, "01"}}), Tomado({{9, "1"}})}));
    EXPECT_EQ(again.importados, 0);
    EXPECT_EQ(erros().value(0).toStdString(), "*** Documento já incluído anteriormente");
    // Another provider's document of the same number is another document.
    EXPECT_EQ(
        importa(ArquivoImportacao::Tomados, Arquivo({Tomado({{9, "1"}, {18, "11222333000262"}})}))
            .importados,
        1);
    // A document older than six years is refused.
    Clock::setFixed(QDateTime(QDate(2031, 1, 1), QTime(9, 0)));
    importa(ArquivoImportacao::Tomados, Arquivo({Tomado({{10, "99"}})}));
    EXPECT_EQ(erros().value(0).toStdString(),
              "*** Data do documento inválida. Datas anteriores a 6 anos não são permitidas.");
}

TEST_P(ImportaDocumentosEngines, UpdatesAccountBalancesOnlyWithWhatTheLineGives) {
    // Balances go to an existing movement row of account 7.1 (prior 1.0, current 2.0) in a
    // bookkeeping of kind RegEsp.
    const BookkeepingKey banco = bookkeeping(TipoEsc::RegEsp);
    Insert(db(), "CtaServ",
           {{"ctrInscMun", kInsc}, {"ctaCod", "7.1"}, {"ctaDesc", "Tarifas"}, {"ctaAliq", 5.0}});
    document("MovCtaServ", banco,
             {{"mcsCodCta", "7.1"}, {"mcsSldMesAnt", 1.0}, {"mcsSldMesAtual", 2.0}});
    const auto linha = [](const QString& conta, const QString& anterior, const QString& atual) {
        QStringList f = {"123420", "202401", "9", "0", conta, anterior};
        // A null atual leaves the current-balance field out entirely, while an empty one adds an
        // empty field: the fifth line has six fields.
        if (!atual.isNull()) f << atual;
        return Linha(f);
    };
    const ResultadoImportacao r =
        importa(ArquivoImportacao::Contas,
                Arquivo({linha("7.1", "1.234,56", "5,00"), linha("7.1", "1234", ""), "",
                         linha("7.2", "1,00", "1,00"), linha("7.1", "1234,56", QString())}));
    EXPECT_EQ(r.importados, 1);
    EXPECT_EQ(r.rejeitados, 3);  // the empty line is skipped
    EXPECT_EQ(erros().value(0).toStdString(), "*** Saldo mês anterior inválido");
    // Lines one and two each take three entries, so entry 6 is the message for the unregistered
    // account 7.2.
    EXPECT_EQ(erros().value(6).toStdString(), "*** Código de conta não cadastrado");
    EXPECT_DOUBLE_EQ(db().scalar("select mcsSldMesAnt from MovCtaServ").toDouble(), 1234.56);
    // No current balance on the line: the stored one stays.
    EXPECT_DOUBLE_EQ(db().scalar("select mcsSldMesAtual from MovCtaServ").toDouble(), 2.0);

    // Without the movement row, the update has nothing to write and the line fails with a write
    // error.
    db().exec(QStringLiteral("delete from MovCtaServ"));
    importa(ArquivoImportacao::Contas, Arquivo({linha("7.1", "1,00", "1,00")}));
    EXPECT_EQ(erros().value(0).toStdString(), "Erro de gravação no banco de dados(MovCtaServ).");
}

TEST_F(ImportaDocumentosTest, BadFilesGiveErrorLinesNeverAHalfStoredLine) {
    QByteArray random(4096, '\0');
    QRandomGenerator gen(7);
    // The fixed seed makes the random bytes the same on every run.
    for (char& c : random) c = char(gen.bounded(256));
    // The series "única" in UTF-8, with no final line break, checks both the decoding and the last
    // line read without a terminator.
    QByteArray utf8 = Prestado({{9, "única"}, {8, "99"}}).toUtf8();  // no line break at the end
    const struct {
        const char* name;
        QByteArray bytes;
        int importados, rejeitados;
    } cases[] = {
        {"random bytes", random, 0, -1},
        {"truncated last line", Arquivo({Prestado()}) + Prestado({{10, "6"}}).toLatin1().left(40),
         1, 1},
        {"a line of 1 MB", QByteArray(1 << 20, 'x') + "\r\n", 0, 1},
        {"30 fields", Arquivo({Prestado() + QString("\tx").repeated(8)}), 0, 1},
        {"empty", QByteArray(), 0, 0},
    };
    for (const auto& c : cases) {
        db().exec(QStringLiteral("delete from ServPrest"));
        const ResultadoImportacao r = importa(ArquivoImportacao::Prestados, c.bytes);
        EXPECT_EQ(r.importados, c.importados) << c.name;
        if (c.rejeitados >= 0) {
            EXPECT_EQ(r.rejeitados, c.rejeitados) << c.name;
        }
        // The number of rows stored always matches the number of lines counted as imported.
        EXPECT_EQ(count("ServPrest"), r.importados) << c.name;
    }
    // A file written in UTF-8 is read as such.
    EXPECT_EQ(importa(ArquivoImportacao::Prestados, utf8).importados, 1);
    // The series is stored upper-cased and without its accent.
    EXPECT_EQ(db().scalar("select svpSerDoc from ServPrest").toString().trimmed().toStdString(),
              "UNICA");

    // A missing input file throws Rejection rather than producing an error list.
    EXPECT_THROW(
        ImportaDocumentos(*session, ArquivoImportacao::Prestados, home.root() + "/missing.txt",
                          QLatin1Char('\t'), home.root() + "/erros.txt"),
        Rejection);
}

// Stops the work after the first half of the file, as a power cut would.
class Interrupts : public RecordingInteraction {
public:
    // Once armed, the first progress report at or past half of max throws; a max of 0 never
    // throws, which avoids comparing against zero.
    void progress(const QString&, int value, int max) override {
        if (armed && max > 0 && value >= max / 2) throw std::runtime_error("interrupted");
    }
    bool armed = false;
};

TEST_F(ImportaDocumentosTest, AnInterruptedFileLeavesNoneOfItsLines) {
    QStringList linhas;
    // 400 distinct numbers, all with kind "99" in field 8, give every line a different document.
    for (int n = 1; n <= 400; ++n) linhas << Prestado({{8, "99"}, {10, QString::number(n)}});
    home.writeFile(QStringLiteral("entrada.txt"), Arquivo(linhas));
    Interrupts ui;
    session.reset();
    // The session is rebuilt on ui so the import reports its progress to Interrupts; it is armed
    // only after start so that startup is not interrupted.
    session = home.session(&ui);
    ASSERT_TRUE(session->start());
    ui.armed = true;
    EXPECT_THROW(
        ImportaDocumentos(*session, ArquivoImportacao::Prestados, home.root() + "/entrada.txt",
                          QLatin1Char('\t'), home.root() + "/erros.txt"),
        std::runtime_error);
    // The throw passes through ImportaDocumentos, and none of the lines stored before the halfway
    // point remain.
    EXPECT_EQ(count("ServPrest"), 0);
}

}  // namespace
}  // namespace vardo::test
