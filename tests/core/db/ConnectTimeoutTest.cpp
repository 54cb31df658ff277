#include "TestHome.h"

#include "Session.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::TestHome;

namespace {

// A server that takes the connection and never says a word: the kernel
// completes the handshake for a listening socket even if nobody accepts.
// The program must give up by itself, with or without OPTIONS in VARDOnet.ini.
TEST(ConnectTimeout, ASilentServerEndsTheAttemptInsteadOfHanging) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    for (const QString& options : {QString(), QStringLiteral("\nOPTIONS=connect_timeout=1")}) {
        TestHome home;
        home.writeFile("VARDOnet.ini", QStringLiteral("[TIPO_BANCO]\nDRIVER NAME=QPSQL\n"
                                                      "[DADOS_BANCO]\nSERVER NAME=127.0.0.1\n"
                                                      "PORT=%1\nDATABASE NAME=vardo%2\n")
                                           .arg(silent.serverPort())
                                           .arg(options)
                                           .toUtf8());
        auto s = home.session();
        EXPECT_FALSE(s->start());
        const QStringList errors = home.ui().texts("error");
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(
            QStringLiteral("Não foi possível conectar ao banco de dados configurado em "
                           "VARDOnet.ini: o servidor não respondeu a tempo")))
            << errors[0].toStdString();
    }
}

}  // namespace
