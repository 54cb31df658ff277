#include "TestHome.h"

#include "DatasetModel.h"
#include "rules/CadTomPrestRules.h"

#include <QAbstractItemDelegate>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::TestHome;

namespace {

// Types into a cell the way a user does: open the editor, type, press Enter.
void TypeInto(QTableView& view, const QModelIndex& index, const QString& text) {
    view.setCurrentIndex(index);
    view.edit(index);
    QLineEdit* editor = nullptr;
    for (auto* e : view.findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Closed editors go away on the next loop turn; do not let them linger.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(DatasetModel, ARefusalFromTheGridIsToldAndTheTypedValueStays) {
    TestHome home;
    auto session = home.session();
    ASSERT_TRUE(session->start());
    session->db().exec(
        "insert into CadTomPrest (ctrInscMun, tpsSeq, tpsCNPJCPF, tpsTipo, tpsNome) values "
        "(123420, 1, '11222333000181', 'T', 'Cliente')");

    RecordingInteraction ui;
    Dataset ds(session->db(), "CadTomPrest");
    CadTomPrestRules rules(ui, 123420);
    rules.attach(ds);
    ds.open();
    DatasetModel model(ds,
                       {{"tpsTipo", "Tipo"},
                        {"tpsCNPJCPF", "CNPJ/CPF"},
                        {"tpsInscMun", QString::fromUtf8("Inscrição")},
                        {"tpsNome", "Nome"}},
                       ui);
    QTableView view;
    view.setModel(&model);
    view.resize(640, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "CNPJ/CPF");
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Tomador");

    // A check digit off by one: the row is refused when the grid submits it.
    TypeInto(view, model.index(0, 1), "11222333000180");
    EXPECT_EQ(ui.texts("error"), QStringList({QString::fromUtf8("CNPJ/CPF inválido")}));
    EXPECT_EQ(ds.state(), Dataset::State::Edit);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "11222333000180");
    EXPECT_EQ(Column(session->db(), "select tpsCNPJCPF from CadTomPrest where ctrInscMun = 123420"),
              QStringList({"11222333000181"}));

    // An entry handler refuses at once, before any post.
    TypeInto(view, model.index(0, 2), "12a");
    EXPECT_EQ(ui.texts("error").size(), 2);
    EXPECT_TRUE(
        ui.texts("error").last().startsWith(QString::fromUtf8("Inscrição Municipal não é válida")));

    // Corrected, the row goes through.
    TypeInto(view, model.index(0, 1), "44555666000181");
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(Column(session->db(), "select tpsCNPJCPF from CadTomPrest where ctrInscMun = 123420"),
              QStringList({"44555666000181"}));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "44555666/0001-81");

    view.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("dataset-model.png"));
}

}  // namespace
