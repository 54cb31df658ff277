/*
 * Checks that documents survive a round trip. Documents of one declaration are exported into a
 * provided file and a taken file, then imported into a second installation. That installation is
 * given the same declarant, authorised documents, open declaration and bookkeepings. Prepara
 * builds that common ground on each database, so the import finds the declaration waiting. Linhas
 * renders every row as text, so both tables are compared whole and a mismatch prints the differing
 * columns.
 */
#include "CalcFixture.h"

#include "Clock.h"
#include "Session.h"
#include "io/ExportaDocumentos.h"
#include "io/ImportaDocumentos.h"
#include "model/Bookkeeping.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vardo::test {
namespace {

// The documents of a declaration written by the export and read back by the
// import into another installation that has the same declarant and an empty
// declaration: every column of every row comes back as it was.
class IdaEVolta : public CalcFixture {
protected:
    // Documents of January 2024 stay within the six years a taken one may be old.
    void SetUp() override {
        // The clock is fixed before the base setup runs, so that setup already sees March 2024;
        // TearDown likewise lifts it before the base teardown.
        Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        CalcFixture::SetUp();
    }
    void TearDown() override {
        Clock::setFixed({});
        CalcFixture::TearDown();
    }
    // The declarant, its authorised documents and an open declaration of
    // January 2024 with the bookkeepings the documents go into.
    static void Prepara(Database& db) {
        // Documents of kind 1, series 01, numbers 1 to 1000; provided documents 5, 6 and 8 below
        // fall inside this range.
        Insert(db, "DocFisc",
               {{"ctrInscMun", kInsc},
                {"dcfEspDoc", 1},
                {"dcfSerie", "01"},
                {"dcfInicial", 1},
                {"dcfFinal", 1000},
                {"dcfAut", "123"}});
        // Declaration 0 of kCompet, with situation A and not delivered; the source receives its
        // documents here and the import writes into the copy.
        Insert(db, "DclMensal",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", kCompet},
                {"dcmSeq", 0},
                {"dcmSituacao", "A"},
                {"dcmEntregue", "F"}});
        for (int tipo : {TipoEsc::RecBruta, TipoEsc::RBRedBC})
            Insert(db, "Escrit",
                   {{"ctrInscMun", kInsc},
                    {"dcmCompet", kCompet},
                    {"dcmSeq", 0},
                    {"escTipoEsc", tipo},
                    {"escNumSubDecl", 0},
                    {"escSituacao", "A"}});
    }
    // Every row of the table in key order, each column as text (char columns
    // without their padding), for a comparison that names the difference.
    static QStringList Linhas(Database& db, const char* table, const char* order) {
        QStringList out;
        QSqlQuery q = db.exec(QStringLiteral("select * from %1 order by %2")
                                  .arg(QLatin1String(table), QLatin1String(order)));
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i) {
                // Nulls print as null and date-times as their date alone, so times are not
                // compared; other values are trimmed, so a char column holding 'A   ' prints as A.
                const QVariant v = q.value(i);
                cols << q.record().fieldName(i) + QLatin1Char('=') +
                            (v.isNull() ? QStringLiteral("null")
                             : v.metaType().id() == QMetaType::QDateTime
                                 ? v.toDate().toString(Qt::ISODate)
                                 : v.toString().trimmed());
            }
            // One text line per row, with column=value pairs separated by spaces.
            out << cols.join(QLatin1Char(' '));
        }
        return out;
    }
};

TEST_F(IdaEVolta, ExportedDocumentsImportIntoAnEmptyInstallationAsTheyWere) {
    // Gives the source declarant the same CNPJ that the destination's row receives.
    db().exec(QStringLiteral("update CadContrib set ctrCNPJCPF = '11222333000181'"));
    Prepara(db());
    const BookkeepingKey geral{kInsc, kCompet, 0, TipoEsc::RecBruta, 0};
    const BookkeepingKey reducao{kInsc, kCompet, 0, TipoEsc::RBRedBC, 0};
    const QDateTime dia(QDate(2024, 1, 15), QTime(0, 0));
    const QVariantMap prestado = {
        {"svpDtDoc", dia},   {"svpEspDoc", 1},        {"svpSerDoc", "01"},
        {"svpSTValor", 0.0}, {"svpNuTiq", 0},         {"svpCNPJCPFTom", ""},
        {"svpMun", ""},      {"svpUF", ""},           {"svpPassAer", 0.0},
        {"svpDiarias", 0.0}, {"svpImpReduzido", 0.0}, {"svpComplImposto", 0.0}};
    // Returns base with more's keys added, more winning on a clash; base is taken by value, so
    // prestado and tomado stay unchanged.
    auto com = [](QVariantMap base, const QVariantMap& more) {
        for (auto it = more.begin(); it != more.end(); ++it) base.insert(it.key(), it.value());
        return base;
    };
    int seq = 0;
    auto prestadoEm = [&](const BookkeepingKey& k, const QVariantMap& values) {
        // The sequence is merged last so no values map can override it; each call takes the next
        // number, giving 1 to 4 for geral.
        document("ServPrest", k, com(com(prestado, values), {{"svpSeqDoc", ++seq}}));
    };
    prestadoEm(geral, {{"svpTipoReg", "P"},
                       {"svpDocCanc", "N"},
                       {"svpNumDoc", "5"},
                       {"svpValServ", 1234.5},
                       {"svpImpAliq", 5.0},
                       {"svpImpValor", 61.72}});
    // A cancelled document with every amount at zero.
    prestadoEm(geral, {{"svpTipoReg", "P"},
                       {"svpDocCanc", "S"},
                       {"svpNumDoc", "6"},
                       {"svpValServ", 0.0},
                       {"svpImpAliq", 0.0},
                       {"svpImpValor", 0.0}});
    // Kind 99 with no series, a 12-digit number and a substitution value of 4.
    prestadoEm(geral, {{"svpTipoReg", "P"},
                       {"svpDocCanc", "N"},
                       {"svpEspDoc", 99},
                       {"svpSerDoc", ""},
                       {"svpNumDoc", "123456789012"},
                       {"svpValServ", 200.0},
                       {"svpImpAliq", 2.0},
                       {"svpImpValor", 4.0},
                       {"svpSTValor", 4.0},
                       {"svpCNPJCPFTom", "11444777000161"}});
    prestadoEm(geral, {{"svpTipoReg", "M"},
                       {"svpDocCanc", "N"},
                       {"svpEspDoc", 99},
                       {"svpSerDoc", ""},
                       {"svpNumDoc", "7"},
                       {"svpValServ", 300.0},
                       {"svpImpValor", 0.0},
                       {"svpCNPJCPFTom", "11444777000161"},
                       {"svpMun", "Niterói"},
                       {"svpUF", "RJ"}});
    // Numbering restarts for the other bookkeeping, so reducao's document also gets 1; Linhas
    // orders ServPrest by escTipoEsc first to keep the two rows apart.
    seq = 0;
    prestadoEm(reducao, {{"svpTipoReg", "P"},
                         {"svpDocCanc", "N"},
                         {"svpNumDoc", "8"},
                         {"svpValServ", 1000.0},
                         {"svpImpAliq", 5.0},
                         {"svpRedBaseCalc", 40.0},
                         {"svpImpReduzido", 20.0},
                         {"svpComplImposto", 0.0},
                         {"svpImpValor", 20.0}});
    const QVariantMap tomado = {{"svtDtDoc", dia},        {"svtEspDoc", 1},
                                {"svtSerDoc", "01"},      {"svtValDed", 0.0},
                                {"svtValST", 0.0},        {"svtValRS", 0.0},
                                {"svtValCPOM", 0.0},      {"svtImpReduzido", 0.0},
                                {"svtComplImposto", 0.0}, {"svtPrestNome", "Prestador Ltda"}};
    document("ServTom", geral,
             com(tomado, {{"svtTipoReg", "N"},
                          {"svtSeqDoc", 1},
                          {"svtNumDoc", "9"},
                          {"svtValTot", 1000.0},
                          {"svtAliqST", 2.0},
                          {"svtValST", 20.0},
                          {"svtPrestCNPJCPF", "11444777000161"},
                          {"svtDtPag", QDateTime(QDate(2024, 1, 20), QTime(0, 0))}}));
    // No payment date and no CNPJ/CPF of the provider, but a municipal registration, works 42 and
    // a deduction of 10.25.
    document("ServTom", geral,
             com(tomado, {{"svtTipoReg", "N"},
                          {"svtSeqDoc", 2},
                          {"svtEspDoc", 99},
                          {"svtSerDoc", ""},
                          {"svtNumDoc", "10"},
                          {"svtValTot", 50.5},
                          {"svtValDed", 10.25},
                          {"svtPrestInscMun", 12345628},
                          {"svtMatObra", 42}}));

    const QString pasta = home.root() + QStringLiteral("/exportacao");
    // Start and end are both kCompet; both files are asked for, with '<' as the separator.
    const std::vector<ArquivoExportado> files = ExportaDocumentos(db(), home.ui(),
                                                                  {.inscricoes = {kInsc},
                                                                   .competInicial = kCompet,
                                                                   .competFinal = kCompet,
                                                                   .prestados = true,
                                                                   .tomados = true,
                                                                   .separador = QLatin1Char('<'),
                                                                   .pasta = pasta});
    // files[0] is the provided file and files[1] the taken one, the order the import loop below
    // relies on.
    ASSERT_EQ(files.size(), 2u);

    // A separate home with its own session, standing for the other installation.
    TestHome destino;
    std::unique_ptr<Session> outra = destino.session();
    ASSERT_TRUE(outra->start());
    Insert(outra->db(), "CadContrib",
           {{"ctrInscMun", kInsc}, {"ctrSaldoComp", 0.0}, {"ctrCNPJCPF", "11222333000181"}});
    Prepara(outra->db());
    for (const auto& [tipo, file] : {std::pair{ArquivoImportacao::Prestados, files[0].nome},
                                     std::pair{ArquivoImportacao::Tomados, files[1].nome}}) {
        // Imports with the same separator the export used; rejected lines go to erros.txt, whose
        // content is printed if any line is rejected.
        const ResultadoImportacao r =
            ImportaDocumentos(*outra, tipo, pasta + QLatin1Char('/') + file, QLatin1Char('<'),
                              destino.root() + QStringLiteral("/erros.txt"));
        QFile erros(destino.root() + QStringLiteral("/erros.txt"));
        erros.open(QIODevice::ReadOnly);
        EXPECT_EQ(r.rejeitados, 0) << erros.readAll().toStdString();
    }
    // Each table is compared as one joined string, so a failure shows both sets of rows in full.
    EXPECT_EQ(Linhas(outra->db(), "ServPrest", "escTipoEsc, svpSeqDoc").join("\n").toStdString(),
              Linhas(db(), "ServPrest", "escTipoEsc, svpSeqDoc").join("\n").toStdString());
    EXPECT_EQ(Linhas(outra->db(), "ServTom", "svtSeqDoc").join("\n").toStdString(),
              Linhas(db(), "ServTom", "svtSeqDoc").join("\n").toStdString());
}

}  // namespace
}  // namespace vardo::test
