#include "TestHome.h"

#include "db/Dataset.h"
#include "db/Schema.h"
#include "db/TableDef.h"
#include "db/WorkTables.h"
#include "entry/EntryFrame.h"
#include "entry/RulesRegistry.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"

#include <gtest/gtest.h>

#include <map>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// A misspelt field or list would show an empty column (or none) only when
// a user opens the tab; every definition is checked against the schema and
// the seeded lists here.
TEST(EntryFrames, EveryColumnNamesAFieldOfItsTableAndEveryListHasChoices) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    std::vector<const EntryFrameDef*> defs;
    for (const EntryFrameDef& d : EntryFrames()) defs.push_back(&d);
    for (const char* g :
         {"dbgQuadSoc", "dbgContas", "dbgDocFisc", "dbgTomPrest", "tsDados", "tsTipos", "tsResp"})
        defs.push_back(RegisterFrame(QLatin1String(g)));
    for (const EntryFrameDef* d : defs) {
        ASSERT_NE(d, nullptr);
        SCOPED_TRACE(d->name);
        const TableDef* table = FindTable(QLatin1String(d->table));
        if (!table) table = FindWorkTable(QLatin1String(d->table));
        ASSERT_NE(table, nullptr);
        auto known = [&](const char* field) {
            return field && FindColumn(*table, QLatin1String(field)) != nullptr;
        };
        EXPECT_TRUE(!d->kindField || known(d->kindField));
        EXPECT_TRUE(!d->skipField || known(d->skipField));
        for (const EntryColumn& c : d->columns) {
            SCOPED_TRACE(c.caption);
            EXPECT_FALSE(QString::fromUtf8(c.caption).isEmpty());
            // Only a computed value and the option standing for none have no field.
            const bool none = c.editor == EditorKind::Option && !*c.field;
            EXPECT_TRUE(c.compute ? !*c.field : none || known(c.field));
            EXPECT_TRUE(c.picker < 0 || known(c.pickerCnpj));
            if (c.editor == EditorKind::PickList || c.editor == EditorKind::RateList) {
                QStringList codes, texts;
                for (int type : {TipoEsc::PublProp, TipoEsc::PlanoSau}) {
                    if (c.choices)
                        c.choices(session->db(), BookkeepingKey{123420, 202401, 0, type, 0}, &codes,
                                  &texts);
                    else
                        EntryPickList(session->lists(), QLatin1String(c.list), type, &codes,
                                      &texts);
                    // A list computed from the rows may hold only its empty choice.
                    if (!c.choices) {
                        EXPECT_GE(codes.size(), 2) << c.list;
                    }
                    EXPECT_EQ(codes.size(), texts.size());
                }
            }
        }
    }
}

TEST(EntryFrames, TheTabsOfServicesProvidedAndTakenHaveTheirFrames) {
    for (int code : {1, 2, 4, 5, 6, 7, 12, 14, 25, 26}) {
        const EntryFrameDef* def = EntryFrameByCode(code);
        ASSERT_NE(def, nullptr) << code;
        EXPECT_STREQ(def->name, Pasta(code)->frame);
        EXPECT_EQ(EntryFrameFor(QString::number(code)), def);
        EXPECT_EQ(EntryFrameFor(QLatin1String(def->name)), def);
    }
    // Tabs 2 and 4 hold the same frame; a tab still to come has none.
    EXPECT_EQ(EntryFrameByCode(2), EntryFrameByCode(4));
    EXPECT_EQ(EntryFrameByCode(28), nullptr);
    EXPECT_EQ(EntryFrameFor("99"), nullptr);
}

// A frame shows its own bookkeeping's rows of its kind and nothing else, and
// its totals leave cancelled documents out.
TEST(EntryFrames, AFrameReadsItsBookkeepingsRowsOfItsKind) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    const BookkeepingKey key{123420, 200905, 0, 1, 0};
    int seq = 0;
    auto doc = [&](int compet, const char* kind, double value, const char* canc) {
        Insert(session->db(), "ServPrest",
               {{"ctrInscMun", key.inscMun},
                {"dcmCompet", compet},
                {"dcmSeq", 0},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"svpTipoReg", kind},
                {"svpSeqDoc", ++seq},
                {"svpValServ", value},
                {"svpImpValor", value / 10},
                {"svpDocCanc", canc}});
    };
    doc(200905, "P", 100, "N");
    doc(200905, "P", 40, "S");
    doc(200905, "M", 7, "N");
    doc(200904, "P", 1000, "N");
    RecordingInteraction ui;
    Dataset ds(session->db(), "ServPrest");
    // The registry filters the dataset to the bookkeeping and the screen's kind.
    const auto rules = AttachFrameRules(1, ds, ui, key);
    EXPECT_TRUE(rules);
    EXPECT_TRUE(HasFrameRules(1));
    ds.open();
    EXPECT_EQ(ds.rowCount(), 2);
    const auto totals = EntryTotals(*EntryFrameByCode(1), ds);
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_DOUBLE_EQ(totals[0].second, 100);  // service value
    EXPECT_DOUBLE_EQ(totals[1].second, 10);   // tax
}

// Once a declaration is closed, sent or superseded, no way in may change its
// entries: not a grid left read-only by mistake, not a file, not a command.
TEST(EntryFrames, EveryFrameRefusesChangesToABookkeepingThatIsNotOpen) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Database& db = session->db();
    const QString refused = QString::fromUtf8(kNaoEditavelMessage);
    int compet = 202001;
    for (const char* state : {"F", "E", "R"}) {
        for (const EntryFrameDef& tab : EntryFrames()) {
            // The tabs; the frames below them and their dialogs come with them.
            if (!tab.code || !HasFrameRules(tab.code)) continue;
            // A declarant's machines belong to no bookkeeping; their day rows do.
            const EntryFrameDef& def =
                tab.key == FrameKey::Declarant && tab.detail ? *tab.detail() : tab;
            const BookkeepingKey key{123420, compet, 0, 1, 0};
            // Real competences: a frame over the year reads its months.
            compet = compet % 100 == 12 ? compet + 89 : compet + 1;
            Insert(db, "DclMensal",
                   {{"ctrInscMun", key.inscMun},
                    {"dcmCompet", key.compet},
                    {"dcmSeq", 0},
                    {"dcmSituacao", state}});
            Insert(db, "Escrit",
                   {{"ctrInscMun", key.inscMun},
                    {"dcmCompet", key.compet},
                    {"dcmSeq", 0},
                    {"escTipoEsc", 1},
                    {"escNumSubDecl", 0},
                    {"escSituacao", state}});
            const QString table = QLatin1String(def.table);
            // Documents change their number; the NFS-e values their
            // justification, a unit its sale value.
            const bool documents =
                table == QLatin1String("ServPrest") || table == QLatin1String("ServTom");
            const QString prefix = table == QLatin1String("ServPrest") ? "svp" : "svt";
            // The smaller tabs: a value of their row (the declaration's and
            // the bookkeeping's own rows are there already).
            const std::map<QString, QString> values = {
                {"HigSeg", "gcpTotFolha"},
                {"IdProf", "prfNome"},
                {"Veiculo", "vclPrefixo"},
                {"OutRecMicEmp", "micRecCom"},
                {"TfrDclMensDesenqME", "dcmRecTribME"},
                {"TfrDclMensVlPgOutrGuias", "dcmValRecOutGuias"},
                {"TfrDclMensRegEst", "escValRecEst"},
                {"TfrDclMensOutrasDeduc", "escAtoCooper"}};
            const auto value =
                values.count(table) ? values.find(table) : values.find(QLatin1String(def.name));
            const QString changed = documents                              ? prefix + "NumDoc"
                                    : table == QLatin1String("NFSE")       ? "nfsJustificativa"
                                    : table == QLatin1String("CCivObra")   ? "obrEnd"
                                    : table == QLatin1String("MovCtaServ") ? "mcsSldMesAtual"
                                    : table == QLatin1String("EquipDia")   ? "mqdValCtd1"
                                    : table == QLatin1String("CompImp")    ? "cmpNumDoc"
                                    : value != values.end()                ? value->second
                                                                           : "ualValVenda";
            QVariantMap row{{"ctrInscMun", key.inscMun}, {"dcmCompet", key.compet}, {"dcmSeq", 0},
                            {"escTipoEsc", 1},           {"escNumSubDecl", 0},      {changed, "5"}};
            if (documents) row.insert(prefix + "SeqDoc", 1);
            if (table == QLatin1String("UnidAlien")) row.insert("ualNumUnid", "1");
            if (table == QLatin1String("IdProf")) row.insert("prfCNPJCPF", "52998224725");
            if (table == QLatin1String("CompImp")) row.insert("cmpSeqDoc", 1);
            if (table == QLatin1String("MovCtaServ")) row.insert("mcsCodCta", "1");
            if (table == QLatin1String("EquipDia")) {
                row.insert("maqNum", "1");
                row.insert("mqdDia", 1);
            }
            if (def.kindField) row.insert(QLatin1String(def.kindField), def.kindValue);
            if (table == QLatin1String("DclMensal") || table == QLatin1String("Escrit"))
                db.exec(QStringLiteral("update %1 set %2 = 5 where dcmCompet = %3")
                            .arg(table, changed)
                            .arg(key.compet));
            else
                Insert(db, table, row);
            const QString count = QStringLiteral("select count(*) from %1 where dcmCompet = %2")
                                      .arg(table)
                                      .arg(key.compet);

            RecordingInteraction ui;
            Dataset ds(db, table);
            const auto rules = AttachFrameRules(def, ds, ui, key);
            ds.open();
            ASSERT_EQ(ds.rowCount(), 1) << def.name;
            const std::string where = std::string(def.name) + " " + state;
            // A frame that adds no rows of its own refuses the new row even earlier.
            if (def.canInsert) {
                EXPECT_EQ(vardo::test::RefusalMessage([&] {
                              ds.append();
                              ds.post();
                          }),
                          refused)
                    << where;
                ds.cancel();
            }
            ds.setCurrent(0);
            ds.edit();
            ds.setText(changed, "6");
            EXPECT_EQ(vardo::test::RefusalMessage([&] { ds.post(); }), refused) << where;
            ds.cancel();
            if (def.canInsert) {
                EXPECT_EQ(vardo::test::RefusalMessage([&] { ds.remove(); }), refused) << where;
            }
            EXPECT_EQ(db.scalar(count).toInt(), 1) << where;
            EXPECT_EQ(db.scalar(QStringLiteral("select %1 from %2 where dcmCompet = %3")
                                    .arg(changed, table)
                                    .arg(key.compet))
                          .toString()
                          .trimmed(),
                      "5")
                << where;
        }
    }
}

// A frame over a span of competences (twelve months up to the open one)
// reads every month of the span and no other; a new row still takes the
// declarant and the row kind. A master/detail pair shows the detail rows of
// the master's current row, and none while the master has no row.
TEST(EntryFrames, RangedAndDetailFramesReadTheRowsTheirDefinitionNames) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    Database& db = session->db();
    for (int compet : {202212, 202301, 202306, 202312, 202401})
        for (int seq : {0, 21})
            Insert(db, "Escrit",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", compet},
                    {"dcmSeq", seq},
                    {"escTipoEsc", TipoEsc::RecBruta},
                    {"escNumSubDecl", 0},
                    {"escSituacao", "E"}});
    for (int compet : {202301, 202306, 202312})
        Insert(db, "DclMensal", {{"ctrInscMun", 123420}, {"dcmCompet", compet}, {"dcmSeq", 21}});

    const EntryFrameDef year{
        .name = "year",
        .table = "Escrit",
        .range = {.field = "dcmCompet",
                  .from = [](const BookkeepingKey& k) { return k.compet - 11; },
                  .to = [](const BookkeepingKey& k) { return k.compet; }}};
    const BookkeepingKey key{123420, 202312, 0, TipoEsc::RecBruta, 0};
    Dataset rows(db, "Escrit");
    FilterEntryDataset(rows, year, key);
    rows.open();
    QStringList read;
    for (int r = 0; r < rows.rowCount(); ++r) read << rows.textAt(r, rows.column("dcmCompet"));
    read.sort();
    EXPECT_EQ(read.join(' ').toStdString(), "202301 202306 202312");

    const EntryFrameDef master{.kind = FrameKind::MasterDetail,
                               .name = "master",
                               .table = "DclMensal",
                               .key = FrameKey::Declarant,
                               .links = {{"dcmCompet", "dcmCompet"}, {"dcmSeq", "dcmSeq"}}};
    const EntryFrameDef detail{.name = "detail", .table = "Escrit", .key = FrameKey::Declarant};
    Dataset heads(db, "DclMensal");
    FilterEntryDataset(heads, master, key);
    heads.setOrder({"dcmCompet"});
    heads.open();
    ASSERT_EQ(heads.rowCount(), 3);
    Dataset lines(db, "Escrit");
    for (int r = 0; r < heads.rowCount(); ++r) {
        heads.setCurrent(r);
        FilterDetailDataset(lines, detail, master, heads, key);
        lines.open();
        ASSERT_EQ(lines.rowCount(), 1);
        EXPECT_EQ(lines.value("dcmCompet"), heads.value("dcmCompet"));
        EXPECT_EQ(lines.value("dcmSeq").toInt(), 21);
    }
    Dataset none(db, "DclMensal");
    FilterEntryDataset(none, master, BookkeepingKey{999990});
    none.open();
    FilterDetailDataset(lines, detail, master, none, key);
    lines.open();
    EXPECT_EQ(lines.rowCount(), 0);
}

}  // namespace
