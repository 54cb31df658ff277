#include "TestHome.h"

#include "Rejection.h"
#include "declaration/ValoresNFSE.h"
#include "model/Reopen.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vardo;
using vardo::test::TestHome;

namespace {

// Before a fetch outside the tab: the declaration must exist, have its NFS-e
// bookkeeping and be open or prepared by its own state, whatever the state of
// its bookkeepings; the first that fails is the one told.
TEST(BuscaValoresNFSE, RefusesWhatTheFetchMayNotChange) {
    const QString naoExiste = QStringLiteral("A declaração 123420 202407 0 não existe.");
    const QString semNFSE = QString::fromUtf8(
        "Esta declaração não tem escrituração NFSE (tipo 20): os valores de NFSE só são "
        "buscados para ela.");
    const QString naoEditavel = QString::fromUtf8(kNaoEditavelMessage);
    struct Case {
        const char* situacao;  // nullptr: no declaration
        int tipoEsc;           // the one bookkeeping the declaration has
        QString refusal;       // empty: the fetch may go on
    };
    const Case cases[] = {
        {nullptr, 20, naoExiste},
        {"A", 1, semNFSE},
        {"E", 1, semNFSE},
        {"A", 20, {}},
        {"P", 20, {}},
        {"E", 20, naoEditavel},
        {"F", 20, naoEditavel},
        {"R", 20, naoEditavel},
    };
    for (const Case& c : cases) {
        TestHome home;
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Database& db = s->db();
        // The bookkeeping stays open: only the declaration's state may answer.
        db.exec(QStringLiteral("insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, "
                               "escNumSubDecl, escSituacao) values (123420, 202407, 0, %1, 0, "
                               "'A')")
                    .arg(c.tipoEsc));
        if (c.situacao)
            db.exec(QStringLiteral("insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, "
                                   "dcmSituacao) values (123420, 202407, 0, ?)"),
                    {QString::fromLatin1(c.situacao)});
        std::optional<QString> refused;
        try {
            ExigeBuscaValoresNFSE(db, DeclarationKey{123420, 202407, 0});
        } catch (const Rejection& r) {
            refused = r.message();
        }
        const std::string label =
            std::string(c.situacao ? c.situacao : "(none)") + " type " + std::to_string(c.tipoEsc);
        if (c.refusal.isEmpty())
            EXPECT_FALSE(refused) << label << ": " << refused.value_or(QString()).toStdString();
        else
            EXPECT_EQ(refused.value_or(QString()).toStdString(), c.refusal.toStdString()) << label;
    }
}

}  // namespace
