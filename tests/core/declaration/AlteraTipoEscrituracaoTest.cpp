/*
 * Tests converting a declaration's bookkeeping from one type to another, once for each engine the
 * fixture is instantiated on. It covers which target types are offered, the warning each
 * conversion produces, and how documents, rates, professionals and construction works are carried
 * over or dropped. It also checks that a failure rolls everything back and which requests are
 * refused. The fixture enables types in the register and runs AlteraTipoEscrituracao through a
 * recording interaction shared by all of a test's calls. It snapshots the affected tables so a
 * refused, cancelled or failed conversion can be compared with the state before it.
 */
#include "CalcFixture.h"

#include "declaration/AlteraTipoEscrituracao.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <utility>

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

using R = ResultadoAlteracao;

// Every row of a query, its values joined by "/" (numbers as the shortest
// decimal, texts trimmed, null as "-"), whatever engine stored them.
QStringList Rows(Database& db, const QString& sql) {
    QStringList out;
    QSqlQuery q = db.exec(sql);
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            bool number = false;
            // Any value that converts to a double is printed as a number, texts included, so 45.0
            // reads "45" and a stored "007" would read "7". An empty or blank text fails the
            // conversion, so a blank address shows as nothing between two slashes.
            const double d = v.toDouble(&number);
            // Null is tested before the number flag, so a null prints "-" whatever the conversion
            // to double reported.
            row << (v.isNull() ? QStringLiteral("-")
                    : number   ? QString::number(d, 'g', 15)
                               : v.toString().trimmed());
        }
        out << row.join(QLatin1Char('/'));
    }
    return out;
}

class AlteraTipoBase : public CalcFixture {
protected:
    // Exactly these bookkeeping types enabled in the register.
    void enable(std::initializer_list<int> types) {
        // Every type from 1 to 20 is written, so a type left out of the list is set to 'F' rather
        // than kept from an earlier call. The update has no where clause, so it applies to every
        // register row.
        for (int t = 1; t <= 20; ++t)
            db().exec(
                QStringLiteral("update CadContrib set %1 = '%2'")
                    .arg(QLatin1String(Escrit(t).flagColumn))
                    .arg(std::find(types.begin(), types.end(), t) != types.end() ? 'V' : 'F'));
    }
    // Converts the bookkeeping of type from in declaration (kInsc, compet, seq) to type to,
    // through the fixture's ui. The questions and messages of successive calls therefore pile up
    // in one recording.
    ResultadoAlteracao change(int from, int to, int compet = kCompet, int seq = 0) {
        return AlteraTipoEscrituracao(db(), ui, {{kInsc, compet, seq}, from}, to);
    }
    // What a conversion may touch, table by table.
    QStringList everything() {
        QStringList all;
        for (const char* t : {"DclMensal", "Escrit", "ServPrest", "ServTom", "CompImp", "IdProf",
                              "Veiculo", "CCivObra", "UnidAlien", "GuiaPag", "Recibo"})
            all << QLatin1String(t) + QLatin1Char(':') +
                       Rows(db(), QStringLiteral("select * from %1 order by 1, 2, 3, 4, 5, 6")
                                      .arg(QLatin1String(t)))
                           .join(QLatin1Char('|'));
        return all;
    }
    RecordingInteraction ui;
};

// The parametrised fixture used by the TEST_P cases below; the macro on the next line instantiates
// it.
class AlteraTipo : public OnEachEngine<AlteraTipoBase> {};
VARDO_ON_EACH_ENGINE(AlteraTipo);

// 16 and 19 exist from July 2007 on; the declaration's own types are not
// offered; the register decides which of the others may be chosen.
TEST_P(AlteraTipo, OffersTheTypesTheDeclarationLacksAndEnablesThoseOfTheRegister) {
    // The '*' marks in the expected lists come from these enabled types: 2 and 7 in every
    // competence, and 16 only once it is offered from 200707.
    enable({1, 2, 7, 16});
    struct Case {
        int compet;
        std::vector<int> types;  // of the declaration
        QString offered;         // "type" or "type*" when enabled
    };
    // In 200706 the declaration holds 1 and 4, so neither is offered, nor are 16 and 19. Types 6,
    // 13 and 20 appear in no list. In 202401 the declaration holds every other offered type,
    // leaving only 19, which is not enabled.
    const Case cases[] = {
        {200706, {1, 4}, "2* 3 5 7* 8 9 10 11 12 14 15 17 18"},
        {200707, {1, 4}, "2* 3 5 7* 8 9 10 11 12 14 15 16* 17 18 19"},
        {202401, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18}, "19"},
    };
    for (const Case& c : cases) {
        // Each case creates its bookkeepings in its own competence, so earlier cases add no types
        // to later ones.
        for (int t : c.types) bookkeeping(t, 0, c.compet);
        QStringList offered;
        for (const DestinoAlteracao& d : DestinosAlteracao(db(), {{kInsc, c.compet, 0}, 1}))
            offered << QString::number(d.tipoEsc) + (d.habilitado ? "*" : "");
        EXPECT_EQ(offered.join(' ').toStdString(), c.offered.toStdString()) << c.compet;
    }
    // Once 19 is added too, nothing remains to offer. The refusal names the empty offer rather
    // than 2 already being in the declaration, so that check answers first.
    bookkeeping(19, 0, 202401);
    EXPECT_TRUE(DestinosAlteracao(db(), {{kInsc, 202401, 0}, 1}).empty());
    EXPECT_EQ(change(1, 2, 202401), R::Recusada);
    EXPECT_EQ(ui.texts("error"), QStringList{QString::fromUtf8(kNadaAOferecerMessage)});
}

// AvisoAlteracao takes only the two types, so no database fixture is needed. 1 to 2 loses nothing
// and gives an empty warning; the others join one paragraph per loss with blank lines and end with
// the question.
TEST(AvisoAlteracao, TellsWhatEachConversionLosesWordForWord) {
    struct Case {
        int from, to;
        const char* text;
    };
    const Case cases[] = {
        {1, 2, ""},
        {1, 7,
         "Na conversão para \"Sociedades de Profissionais\", os serviços prestados em Quelmar "
         "perderão informações tais como: alíquota, valor de imposto, substituição "
         "tributária.\n\nConfirma?"},
        {8, 1,
         "Ao converter declarações de \"Táxi e Transporte Escolar\", serão perdidos valores "
         "específicos desta escrituração, como por exemplo veículos.\n\nConfirma?"},
        {3, 14,
         "Na conversão para \"Regime de Estimativa\", serão perdidos os serviços prestados em "
         "Quelmar declarados na competência.\n\n"
         "Na conversão para \"Regime de Estimativa\", serão perdidos os serviços tributados fora "
         "de Quelmar declarados na competência.\n\n"
         "Ao converter declarações de \"Agência e Operadora de Turismo\", serão perdidos valores "
         "específicos desta escrituração, como por exemplo deduções legais.\n\n"
         "Ao converter declarações para \"Regime de Estimativa\", as informações relativas a "
         "compensação serão perdidas.\n\nConfirma?"},
        {11, 12,
         "Ao converter declarações de \"Construção Civil / Incorporação Imobiliária\", serão "
         "perdidos valores específicos desta escrituração, como por exemplo dados específicos de "
         "obras, deduções de materiais e deduções de subempreitadas.\n\n"
         "Na conversão de \"Construção Civil / Incorporação Imobiliária\", serão perdidos os "
         "serviços prestados e tomados declarados nas diversas obras.\n\n"
         "Ao converter declarações para \"Entidade imune / isenta\", as informações relativas a "
         "compensação serão perdidas.\n\nConfirma?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvisoAlteracao(c.from, c.to).toStdString(), std::string(c.text))
            << c.from << " -> " << c.to;
}

// A prepared declaration of type 1 becomes type 2: every document not
// cancelled is taxed at the type-2 rate in force in the competence, the
// services taxed elsewhere and the compensation follow, and the declaration
// is open again without voucher or receipt.
TEST_P(AlteraTipo, ToPublicityRatesEachDocumentAtTheRateInForce) {
    enable({1, 2});
    // Two type-2 rates, 4.5 from 202301 and 9.0 from 202501. The expected rows carry 4.5, the rate
    // in force in kCompet.
    Insert(db(), "aliquota", {{"aliqEscrit", 2}, {"aliqCompet", 202301}, {"aliqValor", 4.5}});
    Insert(db(), "aliquota", {{"aliqEscrit", 2}, {"aliqCompet", 202501}, {"aliqValor", 9.0}});
    const BookkeepingKey k = bookkeeping(1, 0, kCompet, 0, "P");
    // A second bookkeeping, of type 4, keeps its type but is reopened to 'A' with the declaration.
    bookkeeping(4, 0, kCompet, 0, "P");
    // Worked: 1000 at 4.5% gives 45, ignoring the old 5% rate and the base reduction of 10. The
    // reduction ends null and the passenger value is reset to 0.
    service(k, {{"svpValServ", 1000.0},
                {"svpImpAliq", 5.0},
                {"svpImpValor", 50.0},
                {"svpRedBaseCalc", 10.0},
                {"svpPassAer", 7.0}});
    // 333.33 at 4.5% is 14.99985, stored as 14.99, so the tax is cut to cents, not rounded to 15.
    service(k, {{"svpValServ", 333.33}, {"svpImpAliq", 2.0}, {"svpImpValor", 6.66}});
    // The cancelled document stays cancelled with rate 0 and tax 0.
    service(k, {{"svpValServ", 0.0}, {"svpDocCanc", "S"}, {"svpImpAliq", 0.0}});
    // The row of register type M loses its rate (null), and its tax and substitution value become
    // 0.
    service(k, {{"svpTipoReg", "M"},
                {"svpValServ", 80.0},
                {"svpImpAliq", 3.0},
                {"svpImpValor", 2.4},
                {"svpSTValor", 2.4}});
    compensation(k, 12.0);
    // Voucher and receipt are present only so the test can show the conversion deletes both.
    document("GuiaPag", k, {{"gpgImpTot", 50.0}});
    Insert(db(), "Recibo",
           {{"ctrInscMun", kInsc}, {"rcbTipo", "M"}, {"rcbCompet", kCompet}, {"rcbDclSeq", 0}});

    EXPECT_EQ(change(1, 2), R::Alterada);
    // Only the completion message is recorded: 1 to 2 has an empty warning, so no confirmation is
    // asked.
    EXPECT_EQ(ui.texts(), QStringList{QString::fromUtf8(kAlteracaoConcluidaMessage)});
    EXPECT_EQ(Rows(db(), "select escTipoEsc, escSituacao from Escrit order by escTipoEsc"),
              QStringList({"2/A", "4/A"}));
    EXPECT_EQ(Rows(db(), "select dcmSituacao from DclMensal"), QStringList{"A"});
    EXPECT_EQ(Rows(db(),
                   "select escTipoEsc, svpTipoReg, svpDocCanc, svpImpAliq, svpImpValor, "
                   "svpSTValor, svpRedBaseCalc, svpPassAer from ServPrest order by "
                   "svpSeqDoc"),
              QStringList({"2/P/N/4.5/45/-/-/0", "2/P/N/4.5/14.99/-/-/0", "2/P/S/0/0/-/-/0",
                           "2/M/N/-/0/0/-/-"}));
    EXPECT_EQ(Rows(db(), "select escTipoEsc, cmpImpComp from CompImp"), QStringList{"2/12"});
    EXPECT_EQ(db().count("select count(*) from GuiaPag"), 0);
    EXPECT_EQ(db().count("select count(*) from Recibo"), 0);
}

// The vehicles belong to the taxi bookkeeping alone; its services become
// ordinary ones. The warning is asked first, and No changes nothing.
TEST_P(AlteraTipo, TaxiToOrdinaryDeletesTheVehiclesAfterTheQuestion) {
    enable({1, 8});
    const BookkeepingKey k = bookkeeping(8);
    // A service of register type S with 3 tickets; after conversion the row is of type P with
    // svpNuTiq 0.
    service(k, {{"svpTipoReg", "S"}, {"svpValServ", 90.0}, {"svpNuTiq", 3}});
    document("Veiculo", k, {{"vclPrefixo", "T-1234"}});
    document("Veiculo", k, {{"vclPrefixo", "T-5678"}});
    const QStringList before = everything();

    // Answering No returns Cancelada and leaves every snapshotted table as it was.
    ui.answerConfirm(false);
    EXPECT_EQ(change(8, 1), R::Cancelada);
    EXPECT_EQ(everything(), before);

    ui.answerConfirm(true);
    EXPECT_EQ(change(8, 1), R::Alterada);
    // Two confirmations are recorded, the one declined above and this one, because ui is shared by
    // both calls. The last is the taxi warning.
    EXPECT_EQ(ui.texts("confirm").size(), 2);
    EXPECT_EQ(ui.texts("confirm").last(), AvisoAlteracao(8, 1));
    EXPECT_EQ(db().count("select count(*) from Veiculo"), 0);
    EXPECT_EQ(Rows(db(), "select escTipoEsc, svpTipoReg, svpValServ, svpNuTiq from ServPrest"),
              QStringList{"1/P/90/0"});
}

// Becoming a professionals' society: the register's partners, then the other
// professionals of the latest earlier month with that type (its rectifying
// declaration, when it has one), a partner among them not twice.
TEST_P(AlteraTipo, ToProfessionalsCarriesThePartnersAndTheLastMonthsProfessionals) {
    enable({1, 7});
    // Both partners share registration CRC1, which the converted rows take. The third professional
    // is not a partner and gets a null registration.
    const std::pair<const char*, const char*> socios[] = {{"11111111111", "Sócia"},
                                                          {"22222222222", "Sócio"}};
    for (const auto& [cpf, nome] : socios)
        Insert(db(), "QuadSoc",
               {{"ctrInscMun", kInsc},
                {"qscCNPJCPF", cpf},
                {"qscNome", nome},
                {"qscNumReg", "CRC1"},
                {"qscOrgao", "CRC"},
                {"qscForm", "Contábeis"}});
    const auto prof = [&](const BookkeepingKey& k, const char* cpf, const char* nome,
                          const char* socio) {
        document("IdProf", k, {{"prfCNPJCPF", cpf}, {"prfNome", nome}, {"prfSocio", socio}});
    };
    // 202311 is earlier than 202312, so its professional is not carried. 202312 has an original
    // (seq 0, 'R') and a rectifying one (seq 21); only the rectifying one's list is used, which
    // leaves 88888888888 out.
    const BookkeepingKey nov0 = bookkeeping(7, 0, 202311, 0, "E");
    prof(nov0, "99999999999", "Antiga", "F");
    const BookkeepingKey dez0 = bookkeeping(7, 0, 202312, 0, "R");
    prof(dez0, "88888888888", "Da original", "F");
    const BookkeepingKey dez21 = bookkeeping(7, 0, 202312, 21, "E");
    // 11111111111 is both partner and professional, yet appears once. 22222222222 is listed here
    // as a non-partner under another name, but comes out with the register's name and 'V'.
    prof(dez21, "11111111111", "Sócia", "V");
    prof(dez21, "22222222222", "Agora sócio", "F");
    prof(dez21, "33333333333", "Profissional", "F");
    bookkeeping(1);
    ui.answerConfirm(true);

    // The recorded texts are printed on failure to show why the conversion did not go through.
    EXPECT_EQ(change(1, 7), R::Alterada) << ui.texts().join('\n').toStdString();
    EXPECT_EQ(Rows(db(), QStringLiteral("select escTipoEsc, escNumSubDecl, prfCNPJCPF, prfNome, "
                                        "prfNumReg, prfSocio from IdProf where dcmCompet = %1 "
                                        "order by prfCNPJCPF")
                             .arg(kCompet)),
              QStringList({QString::fromUtf8("7/0/11111111111/Sócia/CRC1/V"),
                           QString::fromUtf8("7/0/22222222222/Sócio/CRC1/V"),
                           "7/0/33333333333/Profissional/-/F"}));
}

// Construction loses its works: their bookkeepings, rows and sold units go;
// the general part's documents carry over.
TEST_P(AlteraTipo, ConstructionToExemptKeepsOnlyTheGeneralPart) {
    enable({11, 12});
    // Subdeclaration 0 is the general part and 1 a work; only 12/0 remains after conversion.
    const BookkeepingKey geral = bookkeeping(11, 0);
    const BookkeepingKey obra = bookkeeping(11, 1);
    // The general part's blank-address work row goes too, along with the real work and its sold
    // unit.
    document("CCivObra", geral, {{"obrEnd", " "}});
    document("CCivObra", obra, {{"obrEnd", "Rua A"}});
    document("UnidAlien", obra, {{"ualNumUnid", "101"}});
    // The general service loses its rate, its tax (now 0) and its substitution registration. The
    // work's service goes with its bookkeeping.
    service(
        geral,
        {{"svpValServ", 100.0}, {"svpImpAliq", 5.0}, {"svpImpValor", 5.0}, {"svpSTInscMun", 555}});
    service(obra, {{"svpValServ", 200.0}});
    // Of the taken services, only the general one of the default register type survives, with
    // svtMatObra cleared. The work's row and the general type-M row are dropped.
    taken(geral, {{"svtValTot", 10.0}, {"svtMatObra", 1}});
    taken(obra, {{"svtValTot", 20.0}});
    taken(geral, {{"svtTipoReg", "M"}, {"svtValTot", 30.0}});
    ui.answerConfirm(true);

    EXPECT_EQ(change(11, 12), R::Alterada);
    EXPECT_EQ(Rows(db(), "select escTipoEsc, escNumSubDecl from Escrit"), QStringList{"12/0"});
    EXPECT_EQ(db().count("select count(*) from CCivObra"), 0);
    EXPECT_EQ(db().count("select count(*) from UnidAlien"), 0);
    EXPECT_EQ(Rows(db(),
                   "select escTipoEsc, svpTipoReg, svpValServ, svpImpAliq, svpImpValor, "
                   "svpSTInscMun from ServPrest"),
              QStringList{"12/S/100/-/0/-"});
    EXPECT_EQ(Rows(db(), "select escTipoEsc, svtTipoReg, svtValTot, svtMatObra from ServTom"),
              QStringList{"12/N/10/-"});
}

// And the other way: a construction bookkeeping starts with its general work.
TEST_P(AlteraTipo, ToConstructionAddsTheGeneralWork) {
    enable({1, 11});
    bookkeeping(1);
    ui.answerConfirm(true);
    // The new general work is bookkeeping 11/0, with an empty address, 'F' flags and zeroed
    // numbers.
    EXPECT_EQ(change(1, 11), R::Alterada);
    EXPECT_EQ(Rows(db(),
                   "select escTipoEsc, escNumSubDecl, obrEnd, obrPrimDecl, obrConc, "
                   "obrQualif, obrTipoDed, obrMatricula, obrSalAdic from CCivObra"),
              QStringList{"11/0//F/F/0/0//0"});
}

// A failure in the middle of the conversion undoes what it had done.
TEST_P(AlteraTipo, AFailureHalfwayChangesNothing) {
    enable({1, 5});
    const BookkeepingKey k = bookkeeping(1, 0, kCompet, 0, "P");
    service(k, {{"svpValServ", 100.0}});
    taken(k, {{"svtValTot", 10.0}, {"svtDtDoc", QDateTime(QDate(2024, 1, 5), QTime())}});
    compensation(k, 3.0);
    document("GuiaPag", k, {{"gpgImpTot", 5.0}});
    // The snapshot afterwards covers all eleven tables. Any step done before the failing update,
    // such as deleting the voucher, must therefore have been undone.
    failUpdates("ServTom");
    const QStringList before = everything();
    ui.answerConfirm(true);

    EXPECT_EQ(change(1, 5), R::Falhou);
    EXPECT_EQ(everything(), before);
    ASSERT_EQ(ui.texts("error").size(), 1);
    // The error text starts with the standard failure message and also carries the underlying
    // cause.
    EXPECT_TRUE(ui.texts("error")[0].startsWith(QString::fromUtf8(kErroAlteracaoMessage)))
        << ui.texts("error")[0].toStdString();
    EXPECT_TRUE(ui.texts("error")[0].contains("falha simulada"));
}

TEST_P(AlteraTipo, RefusesWhatMayNotChange) {
    // Type 13 exists but may never be a source. The 202312 declaration is sent ('E'), so it is not
    // editable.
    enable({1, 2, 3, 13});
    bookkeeping(1);
    bookkeeping(4);
    bookkeeping(13);
    bookkeeping(1, 0, 202312, 0, "E");
    struct Case {
        int compet, from, to;
        const char* message;
    };
    // 1 to 5 fails because 5 is not enabled, and 1 to 4 because 4 is already in the declaration. 2
    // to 3 finds no type-2 bookkeeping and is refused as not editable.
    const Case cases[] = {
        {202312, 1, 2, kNaoEditavelMessage},         {kCompet, 1, 5, kDestinoNaoHabilitadoMessage},
        {kCompet, 1, 4, kDestinoNaoPrevistoMessage}, {kCompet, 13, 2, kOrigemNaoPrevistaMessage},
        {kCompet, 2, 3, kNaoEditavelMessage},  // no such bookkeeping
    };
    const QStringList before = everything();
    for (const Case& c : cases) {
        // A fresh interaction per case, so each one records exactly its own single message.
        RecordingInteraction fresh;
        EXPECT_EQ(AlteraTipoEscrituracao(db(), fresh, {{kInsc, c.compet, 0}, c.from}, c.to),
                  R::Recusada);
        EXPECT_EQ(fresh.texts(), QStringList{QString::fromUtf8(c.message)})
            << c.from << " -> " << c.to;
    }
    EXPECT_EQ(everything(), before);
}

}  // namespace
