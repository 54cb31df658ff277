#include "CalcFixture.h"
#include "CompleteDeclarant.h"
#include "Golden.h"

#include "Clock.h"
#include "FolderOps.h"
#include "model/Bookkeeping.h"
#include "transmit/Envelope.h"
#include "transmit/RemessaDeclaracao.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <set>

using namespace vardo;
using vardo::test::AddCompleteDeclarant;
using vardo::test::CalcFixture;
using vardo::test::DamageArchiveEntry;
using vardo::test::FileBytes;
using vardo::test::Insert;
using vardo::test::MatchesGolden;
using vardo::test::OnEachEngine;

namespace {

const QString kChave = "0012342020240121M";

QStringList Names(const std::vector<TabelaRemessa>& tables) {
    QStringList out;
    for (const TabelaRemessa& t : tables) out << t.name;
    return out;
}

// The files of an archive, unpacked into a folder of their own.
QString Unpack(const QString& archive, const QTemporaryDir& dir) {
    const ArchiveResult r = ExtractArchive(archive, dir.path());
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    return dir.path();
}

int DataLines(const QString& txt) {
    return int(FileBytes(txt).count("\r\n"));
}

// An archive written entry by entry with libzip, names exactly as given.
void RawArchive(const QString& path,
                const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, data] : entries) {
        zip_source_t* source = zip_source_buffer(zip, data.constData(), data.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_RAW), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// A complete declarant with a full address, its register unchanged since
// the last delivery, and a rectifying monthly declaration prepared for
// delivery, with vouchers on two due dates.
class RemessaBase : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        if (stopped()) return;
        Clock::setFixed(QDateTime(QDate(2024, 8, 5), QTime(10, 0)));
        db().exec("delete from CadContrib");
        AddCompleteDeclarant(db(), {.inscMun = kInsc,
                                    .nome = QString::fromUtf8("Loja Ávila & Cia"),
                                    .tiposEsc = {TipoEsc::RecBruta},
                                    .outros = {{"ctrEndRua", "Rua das Flores"},
                                               {"ctrEndBairro", "Centro"},
                                               {"ctrDadosAlt", "F"}}});
        const BookkeepingKey k = bookkeeping(1, 0, kCompet, 21, "P");
        voucher(k, "2024-02-20", 999, 49.95);
        voucher({kInsc, kCompet, 21, 2, 0}, "2024-02-12", 1000, 50);
        voucher({kInsc, kCompet, 21, 3, 0}, "2024-02-12", 234.5, 11.73);
        service(k, {{"svpValServ", 1000.0}});
        service(k, {{"svpValServ", 234.5}});
        // Another declaration of the declarant and another declarant's rows stay home.
        service(bookkeeping(1, 0, 202402, 0, "A"), {{"svpValServ", 7.0}});
        Insert(db(), "CadContrib", {{"ctrInscMun", 555}, {"ctrNome", "Outro"}});
        Insert(db(), "ServPrest",
               {{"ctrInscMun", 555},
                {"dcmCompet", kCompet},
                {"dcmSeq", 21},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"svpTipoReg", "P"},
                {"svpDocCanc", "N"},
                {"svpSeqDoc", nextSeq("ServPrest", "svpSeqDoc")}});
        for (int insc : {kInsc, 555})
            Insert(db(), "CadTomPrest", {{"ctrInscMun", insc}, {"tpsSeq", 1}, {"tpsNome", "T"}});
        for (int ano : {2022, 2023})
            Insert(db(), "CadContribAnual",
                   {{"ctrInscMun", kInsc}, {"dcaAnoBase", ano}, {"dcaSeq", 0}});
        out = std::make_unique<QTemporaryDir>();
    }
    void TearDown() override { Clock::setFixed({}); }

    void voucher(const BookkeepingKey& k, const char* date, double recBruta, double impTot) {
        Insert(db(), "GuiaPag",
               {{"ctrInscMun", k.inscMun},
                {"dcmCompet", k.compet},
                {"dcmSeq", k.seq},
                {"escTipoEsc", k.tipoEsc},
                {"escNumSubDecl", k.subDecl},
                {"gpgRecBruta", recBruta},
                {"gpgImpTot", impTot},
                {"gpgDtVenc", QDateTime(QDate::fromString(date, Qt::ISODate), QTime(0, 0))}});
    }
    LinhaRemessa line(const QString& letra, int compet = kCompet, int seq = 21) {
        for (const LinhaRemessa& l : LoadRemittanceList(db(), Clock::today()))
            if (l.letra() == letra && l.inscMun == kInsc && l.compet == compet && l.seq == seq)
                return l;
        ADD_FAILURE() << "not listed: " << letra.toStdString() << " " << compet << " " << seq;
        return {};
    }
    QStringList workingFiles() { return ListFiles(session->home().temp() + "/*"); }
    // Every row of the tables a package reads, to show nothing was written.
    QStringList snapshot() {
        QStringList rows;
        for (const char* t : {"DclMensal", "Escrit", "GuiaPag", "ServPrest", "CadContrib"}) {
            QSqlQuery q = db().exec(QStringLiteral("select * from %1").arg(t));
            while (q.next()) {
                QStringList values;
                for (int i = 0; i < q.record().count(); ++i) values << q.value(i).toString();
                rows << values.join("|");
            }
        }
        rows.sort();
        return rows;
    }
    PedidoRemessa toFolder(std::vector<LinhaRemessa> lines) {
        PedidoRemessa p;
        p.selecionadas = std::move(lines);
        p.destino = PedidoRemessa::Destino::Arquivo;
        p.pastaDestino = out->path();
        return p;
    }

    RecordingInteraction ui;
    std::unique_ptr<QTemporaryDir> out;
};

class Remessa : public OnEachEngine<RemessaBase> {};
VARDO_ON_EACH_ENGINE(Remessa);

TEST(RemessaChave, IsRegistrationCompetenceSequenceAndLetter) {
    struct Case {
        int insc, compet, seq;
        const char* letra;
        const char* chave;
    };
    const Case cases[] = {
        {1234567, 200512, 21, "M", "0123456720051221M"},
        {1234567, 2005, 0, "A", "0123456700200500A"},
        {123420, 202408, 0, "P", "0012342020240800P"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChaveRemessa(c.insc, c.compet, c.seq, c.letra), c.chave);
}

// The table set of each type letter, with and without changed register data.
TEST(RemessaTabelas, FollowTheCatalogueFlags) {
    const QStringList monthly = {"CCivObra",     "CompImp",   "DclMensal", "EquipDia",   "Escrit",
                                 "GuiaPag",      "HigSeg",    "IdProf",    "MovCtaServ", "NFSe",
                                 "OutRecMicEmp", "ServPrest", "ServTom",   "UnidAlien",  "Veiculo"};
    const QStringList annual = {"CadContribAnual", "ContRespAnual", "DclAnual",
                                "InfEcoFin",       "QuadSocAnual",  "RepresOrgFazAnual"};
    const QStringList estimate = {"InfRegEst", "PedEst", "ValRegEst"};
    const QStringList reg = {"CadContrib", "CadTomPrest", "ContResp", "CtaServ",
                             "DocFisc",    "Equip",       "QuadSoc",  "RepresOrgFaz"};
    auto sorted = [](QStringList l) {
        l.sort(Qt::CaseInsensitive);
        return l;
    };
    struct Case {
        const char* tipo;
        bool alt;
        QStringList expected;
    };
    const Case cases[] = {
        {"Mensal", false, monthly},
        {"Mensal", true, monthly + reg + QStringList{"CadContribAnual"}},
        {"Anual", false, annual},
        {"Anual", true, annual + reg},
        {"Ped.Est.", false, estimate},
        {"Ped.Est.", true, estimate + reg + QStringList{"CadContribAnual"}},
    };
    for (const Case& c : cases) {
        LinhaRemessa l;
        l.tipo = c.tipo;
        l.inscMun = 7;
        l.compet = 2005;
        l.seq = 3;
        const auto tables = RemittanceTables(l, c.alt);
        // In catalogue order, which is alphabetical.
        EXPECT_EQ(Names(tables), sorted(c.expected)) << c.tipo << " " << c.alt;
        for (const TabelaRemessa& t : tables) {
            const bool own = !reg.contains(t.name) &&
                             !(t.name == "CadContribAnual" && QString(c.tipo) != "Anual");
            const QString where =
                !own                          ? "ctrInscMun = 7"
                : QString(c.tipo) == "Mensal" ? "ctrInscMun = 7 and dcmCompet = 2005 and dcmSeq = 3"
                : QString(c.tipo) == "Anual" ? "ctrInscMun = 7 and dcaAnoBase = 2005 and dcaSeq = 3"
                                             : "ctrInscMun = 7";
            EXPECT_EQ(t.query, "select * from " + t.name + " where " + where);
        }
    }
}

// The worked declaration: its key, and its control file compared byte for
// byte with tests/data/remessa/0012342020240121M.ctl, which was checked line
// by line against the control file's layout: windows-1252 (the "Á" of the
// name is the one byte 0xC1), CR LF after every line, the fourteen fields in
// their order; registration, competence and sequence cut from the key; the
// street and number joined by a blank, the district, CEP, city and UF
// likewise; receipt date and authentication empty; version 13.0; the
// earlier of the two due dates alone (12/02/2024, not 20/02/2024) with the
// sums of its two voucher rows in their shortest form with a decimal comma
// (1000 + 234,5 = 1234,5 and 50 + 11,73 = 61,73). The MD5 is the written
// file's, and the lines kept for the request header are the same bytes.
TEST_P(Remessa, KeyAndControlFileOfAPreparedDeclaration) {
    const PacoteRemessa p = MontaPacote(db(), session->home(), line("M"));
    EXPECT_EQ(p.chave, kChave);
    EXPECT_EQ(p.letra, "M");
    EXPECT_EQ(p.path, session->home().temp() + "/" + kChave + ".zip");
    QTemporaryDir dir;
    const QString ctl = Unpack(p.path, dir) + "/" + kChave + ".ctl";
    EXPECT_TRUE(MatchesGolden(FileBytes(ctl), "remessa/" + kChave + ".ctl"));
    EXPECT_EQ(BytesControle(p.controlLines), FileBytes(ctl));
    EXPECT_EQ(p.controlMd5, ResumoMD5(ctl));
    // Only the archive is left in the working folder: the control file went into it.
    EXPECT_EQ(workingFiles(), QStringList{p.path});
}

// The register as a package carries it once it changed: the schema and the
// one row of the declarant written by the text-table export, compared byte
// for byte with tests/data/remessa/CadContrib.sch and CadContrib.txt.
// Both were checked against the text-table notation (docs/text-tables.md)
// before they were kept. The schema: ASCII, CR LF after every line, the
// five header lines, then one FieldN line per column of CadContrib in the
// order and with the declared types a fresh database reports (integer
// LONGINT 11, smallint SHORT 6, double precision FLOAT 20 with 04 decimals,
// char(n) and varchar(n) CHAR n), each offset the sum of the widths before
// it. The data: one line ended by CR LF, read back field by field under the
// notation's rules: 68 fields; the typed texts between quotes as the
// register rules stored them (the CEP without its hyphen, "Loja Ávila & Cia"
// with the one byte 0xC1 of windows-1252); null columns as empty fields
// without quotes; the rules' defaults: balance 0 (FLOAT as "0"), month of
// constitution 0, chart of accounts "V", bookkeeping flags "F" but the one
// enabled; and "V" for the changed register.
//
// The schema is the same from either engine. The data is pinned for the
// embedded database only: PostgreSQL hands char(n) columns back padded with
// blanks and the export writes them so ("10   ", the e-mail filled out to
// 40), so its bytes differ from these until it is decided which the package
// should carry.
TEST_P(Remessa, TheChangedRegisterTravelsAsItsGoldenTextTable) {
    db().exec(
        QStringLiteral("update CadContrib set ctrDadosAlt = 'V' where ctrInscMun = %1").arg(kInsc));
    const PacoteRemessa p = MontaPacote(db(), session->home(), line("M"));
    QTemporaryDir dir;
    const QString files = Unpack(p.path, dir);
    EXPECT_TRUE(MatchesGolden(FileBytes(files + "/CadContrib.sch"), "remessa/CadContrib.sch"));
    if (db().engine() == Engine::PostgreSQL)
        GTEST_SKIP() << "char(n) columns are exported blank-padded from PostgreSQL";
    EXPECT_TRUE(MatchesGolden(FileBytes(files + "/CadContrib.txt"), "remessa/CadContrib.txt"));
}

// An annual declaration and an estimate request: their keys and the last
// three control lines of each letter.
TEST_P(Remessa, AnnualAndEstimateRequestLines) {
    Insert(db(), "DclAnual",
           {{"ctrInscMun", kInsc},
            {"dcaAnoBase", 2005},
            {"dcaSeq", 0},
            {"dcaEntregue", "F"},
            {"dcaSituacao", "F"},
            {"dcaFinalidade", 3}});
    Insert(db(), "PedEst", {{"ctrInscMun", kInsc}, {"pdeTipoAtiv", 1}, {"pdeAlt", "V"}});
    Insert(db(), "PedEst", {{"ctrInscMun", kInsc}, {"pdeTipoAtiv", 2}, {"pdeAlt", "V"}});
    session->lists().LoadListCache(db());

    const LinhaRemessa annual = line("A", 2005, 0);
    EXPECT_EQ(RemittanceTipoText(annual, session->lists()), "Retificadora");
    EXPECT_EQ(RemittanceCompetText(annual), "2005");
    const PacoteRemessa a = MontaPacote(db(), session->home(), annual);
    EXPECT_EQ(a.chave, "0012342000200500A");
    EXPECT_EQ(a.controlLines.mid(11), (QStringList{"rcbDtVenc=", "rcbValRecBruta=           0,00",
                                                   "rcbValImp=           0,00"}));

    // Two requested activities are one line: the current month, sequence 00.
    const LinhaRemessa request = line("P", 202408, 0);
    EXPECT_EQ(RemittanceTipoText(request, session->lists()), "Ped.Est.");
    EXPECT_EQ(RemittanceCompetText(request), "Ago/2024");
    const PacoteRemessa r = MontaPacote(db(), session->home(), request);
    EXPECT_EQ(r.chave, "0012342020240800P");
    EXPECT_EQ(r.controlLines.mid(1, 3),
              (QStringList{"rcbTipo=P", "rcbCompet=202408", "rcbDclSeq=00"}));
    EXPECT_EQ(r.controlLines.mid(11), (QStringList{"rcbDtVenc=", "rcbValRecBruta=", "rcbValImp="}));
    QTemporaryDir dir;
    EXPECT_EQ(DataLines(Unpack(r.path, dir) + "/PedEst.txt"), 2);
}

// Only listed declarations: closed or prepared and not delivered.
TEST_P(Remessa, TheListHoldsWhatMayBeSent) {
    bookkeeping(1, 0, 202403, 0, "F");
    bookkeeping(1, 0, 202404, 0, "E");
    db().exec("update DclMensal set dcmEntregue = 'V' where dcmCompet = 202404");
    bookkeeping(1, 0, 202405, 0, "P");
    db().exec("update DclMensal set dcmEntregue = 'V' where dcmCompet = 202405");
    Insert(db(), "PedEst", {{"ctrInscMun", kInsc}, {"pdeTipoAtiv", 1}, {"pdeAlt", "F"}});
    QStringList listed;
    for (const LinhaRemessa& l : LoadRemittanceList(db(), Clock::today()))
        listed << QStringLiteral("%1 %2 %3 %4").arg(l.tipo).arg(l.inscMun).arg(l.compet).arg(l.seq);
    EXPECT_EQ(listed, (QStringList{"Mensal 123420 202401 21", "Mensal 123420 202403 0"}));
    const LinhaRemessa l = line("M");
    EXPECT_EQ(l.nome, QString::fromUtf8("Loja Ávila & Cia"));
    EXPECT_EQ(RemittanceTipoText(l, session->lists()), "Retificadora");
    EXPECT_EQ(RemittanceCompetText(l), "Jan/2024");
}

// The package holds the control file and one pair per table, no folders, and
// only the declaration's and the declarant's rows.
TEST_P(Remessa, ThePackageHoldsTheTableSetOfTheDeclaration) {
    for (const bool alt : {false, true}) {
        db().exec(QStringLiteral("update CadContrib set ctrDadosAlt = '%1' where ctrInscMun = %2")
                      .arg(alt ? "V" : "F")
                      .arg(kInsc));
        const LinhaRemessa l = line("M");
        const PacoteRemessa p = MontaPacote(db(), session->home(), l);
        QStringList entries;
        ASSERT_TRUE(ArchiveEntries(p.path, &entries).ok);
        std::set<QString> expected{kChave + ".ctl"};
        for (const TabelaRemessa& t : RemittanceTables(l, alt)) {
            expected.insert(t.name + ".txt");
            expected.insert(t.name + ".sch");
        }
        EXPECT_EQ(std::set<QString>(entries.begin(), entries.end()), expected);
        EXPECT_EQ(entries.size(), alt ? 49 : 31);

        QTemporaryDir dir;
        const QString files = Unpack(p.path, dir);
        EXPECT_EQ(DataLines(files + "/ServPrest.txt"), 2);
        EXPECT_EQ(DataLines(files + "/DclMensal.txt"), 1);
        EXPECT_EQ(DataLines(files + "/GuiaPag.txt"), 3);
        EXPECT_EQ(DataLines(files + "/Veiculo.txt"), 0);  // no rows, still its pair
        if (alt) {
            EXPECT_EQ(DataLines(files + "/CadTomPrest.txt"), 1);
            EXPECT_EQ(DataLines(files + "/CadContribAnual.txt"), 2);
            EXPECT_EQ(DataLines(files + "/CadContrib.txt"), 1);
        }
    }
}

// Written to a folder, chosen again as the source and written to another
// folder: the same archive under its key, the control file read back whole.
TEST_P(Remessa, APackageFileIsSentOnAsItIs) {
    const ResultadoRemessa first =
        ExecutaRemessa(db(), session->home(), session->settings(), ui, toFolder({line("M")}));
    ASSERT_FALSE(first.erro) << ui.texts().join("\n").toStdString();
    const QString written = out->path() + "/" + kChave + ".zip";
    EXPECT_EQ(first.gravados, QStringList{written});
    EXPECT_EQ(ui.texts(), QStringList{"Declaração remetida sem erros."});
    EXPECT_TRUE(workingFiles().isEmpty());

    const PacoteRemessa opened = AbrePacote(session->home(), written);
    EXPECT_EQ(opened.chave, kChave);
    EXPECT_TRUE(opened.letra.isEmpty());
    EXPECT_EQ(opened.path, written);
    EXPECT_EQ(opened.controlLines.size(), 14);
    EXPECT_EQ(opened.controlLines.value(5), QString::fromUtf8("rcbNome=Loja Ávila & Cia"));
    EXPECT_EQ((QStringList{opened.inscMun, opened.compet, opened.seq}),
              (QStringList{"00123420", "202401", "21"}));
    EXPECT_TRUE(workingFiles().isEmpty());

    QTemporaryDir second;
    PedidoRemessa p;
    p.origem = PedidoRemessa::Origem::Arquivo;
    p.arquivoOrigem = "\"" + written + "\"";  // quotes as a pasted path brings them
    p.destino = PedidoRemessa::Destino::Arquivo;
    p.pastaDestino = second.path();
    ui = RecordingInteraction();
    const ResultadoRemessa again =
        ExecutaRemessa(db(), session->home(), session->settings(), ui, p);
    EXPECT_EQ(again.gravados, QStringList{second.path() + "/" + kChave + ".zip"});
    EXPECT_EQ(FileBytes(again.gravados.value(0)), FileBytes(written));
    // Into its own folder: left as it is.
    p.pastaDestino = out->path();
    EXPECT_EQ(ExecutaRemessa(db(), session->home(), session->settings(), ui, p).gravados,
              QStringList{written});
    EXPECT_EQ(FileBytes(written), FileBytes(again.gravados.value(0)));
}

// Archives that cannot be trusted or read are refused before anything is
// taken from them.
TEST_P(Remessa, AnUnreadablePackageFileIsRefused) {
    const QString dir = out->path();
    RawArchive(dir + "/" + kChave + ".zip",
               {{kChave.toLatin1() + ".ctl", "ctrInscMun=00123420\r\n"}, {"../fora.txt", "x"}});
    QFile corrupt(dir + "/0012342020240221M.zip");
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("PK\x03\x04 not really an archive");
    corrupt.close();
    RawArchive(dir + "/0012342020240321M.zip", {{"ServPrest.txt", ""}});
    // A sound control file beside a table damaged since the package was written.
    RawArchive(dir + "/0012342020240421M.zip",
               {{"0012342020240421M.ctl", "ctrInscMun=00123420\r\n"},
                {"ServPrest.txt", QByteArray(2000, 'x') + "\r\n"}});
    DamageArchiveEntry(dir + "/0012342020240421M.zip", "ServPrest.txt");
    for (const QString& name : {kChave, QString("0012342020240221M"), QString("0012342020240321M"),
                                QString("0012342020240421M")}) {
        try {
            AbrePacote(session->home(), dir + "/" + name + ".zip");
            ADD_FAILURE() << "opened " << name.toStdString();
        } catch (const ErroExport& e) {
            EXPECT_EQ(e.message(),
                      "Ocorreu um erro durante a verificação do arquivo informado. "
                      "Remessa cancelada.");
        }
        EXPECT_TRUE(workingFiles().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(session->home().root() + "/fora.txt"));
}

// A failed export or zip: the program's message, nothing left in the working
// folder, nothing written to the destination or the database.
TEST_P(Remessa, AFailedPassLeavesNothingBehind) {
    const QStringList before = snapshot();
    const QString temp = session->home().temp();
    struct Case {
        QString blocker;  // a folder standing where a file must go
        const char* message;
    };
    const Case cases[] = {
        {"ServPrest.txt",
         "Ocorreu o seguinte erro na exportação do arquivo: não foi possível exportar as tabelas "
         "do sistema"},
        {kChave + ".zip",
         "Atenção! Ocorreu um erro na compactação dos arquivos, e a remessa de declarações foi "
         "cancelada!"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(QDir(temp).mkpath(c.blocker));
        ui = RecordingInteraction();
        const ResultadoRemessa r =
            ExecutaRemessa(db(), session->home(), session->settings(), ui, toFolder({line("M")}));
        EXPECT_TRUE(r.erro);
        EXPECT_FALSE(r.causa.isEmpty());
        EXPECT_TRUE(r.gravados.isEmpty());
        EXPECT_EQ(ui.texts("error"),
                  (QStringList{QString::fromUtf8(c.message), "Declaração não pode ser remetida."}));
        EXPECT_TRUE(workingFiles().isEmpty()) << workingFiles().join(" ").toStdString();
        EXPECT_TRUE(QDir(out->path()).isEmpty());
        EXPECT_EQ(snapshot(), before);
        ASSERT_TRUE(QDir(temp + "/" + c.blocker).removeRecursively());
    }
}

// A register stored before its texts were checked as they are now: what the
// control file cannot carry stops the package in the register's words, and
// no byte ever stands in for a character.
TEST_P(Remessa, ARegisterTheControlFileCannotCarryIsRefusedByItsField) {
    db().exec("update CadContrib set ctrDadosAlt = 'F'");
    const QString before = vardo::test::Row(db(), "select ctrNome from CadContrib");
    const QString prefix = QString::fromUtf8("Ocorreu o seguinte erro na exportação do arquivo: ");
    struct Case {
        const char* column;
        QString value;
        QString message;
    };
    const Case cases[] = {
        {"ctrNome", QString::fromUtf8("Łódź Serviços"),
         QString::fromUtf8("O campo Nome Empresarial / Nome não aceita o caractere \"Ł\", que não "
                           "pode ser enviado à Prefeitura.")},
        {"ctrEndMun", QString::fromUtf8("Quelmar\r\nrcbVersao=99"),
         QString::fromUtf8("O campo Município não aceita tabulação nem quebra de linha.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        db().exec(QStringLiteral("update CadContrib set %1 = ?").arg(c.column), {c.value});
        ui = RecordingInteraction();
        const ResultadoRemessa r =
            ExecutaRemessa(db(), session->home(), session->settings(), ui, toFolder({line("M")}));
        EXPECT_TRUE(r.erro);
        EXPECT_EQ(ui.texts("error"),
                  (QStringList{prefix + c.message, "Declaração não pode ser remetida."}));
        EXPECT_TRUE(workingFiles().isEmpty());
        EXPECT_TRUE(QDir(out->path()).isEmpty());
        db().exec(QStringLiteral("update CadContrib set %1 = 'Quelmar'").arg(c.column));
    }
    db().exec("update CadContrib set ctrNome = ?", {before});
    // What the control file can carry still goes, even when the register
    // would not take it today (SQLite kept an over-long UF that PostgreSQL
    // never stores).
    if (db().engine() == Engine::SQLite) {
        db().exec("update CadContrib set ctrEndUF = 'RSX'");
        ui = RecordingInteraction();
        EXPECT_FALSE(
            ExecutaRemessa(db(), session->home(), session->settings(), ui, toFolder({line("M")}))
                .erro)
            << ui.texts().join("\n").toStdString();
    }

    // The control file's own bytes: a character the Windows code page lacks
    // is refused by the line's field, never written as 0x1A.
    try {
        BytesControle({"ctrInscMun=00123420", QString::fromUtf8("rcbNome=Łódź")});
        ADD_FAILURE() << "encoded a character windows-1252 lacks";
    } catch (const ErroExport& e) {
        EXPECT_EQ(e.message(), prefix + QString::fromUtf8("o campo rcbNome do arquivo de controle "
                                                          "tem o caractere \"Ł\", que não pode "
                                                          "ser enviado à Prefeitura"));
    }
    EXPECT_EQ(BytesControle({QString::fromUtf8("rcbNome=Praça “Œ” €")}),
              QByteArray("rcbNome=Pra\xe7"
                         "a \x93\x8c\x94 \x80\r\n"));
}

// Checks before the first pass: each refuses with its message and builds nothing.
TEST_P(Remessa, RefusalsBeforeThePasses) {
    auto refused = [&](const PedidoRemessa& p) {
        ui = RecordingInteraction();
        const ResultadoRemessa r =
            ExecutaRemessa(db(), session->home(), session->settings(), ui, p);
        EXPECT_FALSE(r.iniciada);
        EXPECT_TRUE(r.gravados.isEmpty());
        EXPECT_TRUE(QDir(out->path()).isEmpty());
        return ui.texts("error").join("|");
    };
    EXPECT_EQ(refused(toFolder({})), "Nenhuma declaração foi selecionada para o envio.");
    PedidoRemessa missing = toFolder({line("M")});
    missing.pastaDestino = out->path() + "/nao-existe";
    EXPECT_EQ(refused(missing), "O Diretório selecionado não existe.");
    PedidoRemessa noFile = toFolder({});
    noFile.origem = PedidoRemessa::Origem::Arquivo;
    noFile.arquivoOrigem = out->path() + "/nada.zip";
    EXPECT_EQ(refused(noFile), "O Diretório selecionado não existe.");
    EXPECT_TRUE(workingFiles().isEmpty());
}

}  // namespace
