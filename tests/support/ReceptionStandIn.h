#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace vardo::test {

// The reception server stand-in (tools/reception-server) on a free loopback
// port, answering as its JSON configuration says; stopped when destroyed.
class ReceptionStandIn {
public:
    // keyFile: the key file it opens packages and seals receipts with.
    ReceptionStandIn(const QString& keyFile, const QByteArray& configJson) {
        const QString config = m_dir.path() + QStringLiteral("/config.json");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly) || f.write(configJson) != configJson.size()) {
            ADD_FAILURE() << "cannot write " << config.toStdString();
            return;
        }
        f.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral(VARDO_STANDIN_SCRIPT), QStringLiteral("--port"),
                         QStringLiteral("0"), QStringLiteral("--key"), keyFile,
                         QStringLiteral("--passphrase"), QString(), QStringLiteral("--config"),
                         config, QStringLiteral("--inbox"), m_dir.path() + QStringLiteral("/inbox"),
                         QStringLiteral("--timeout"), QStringLiteral("5")});
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(20000))
            line += m_process.readAllStandardOutput();
        if (!line.startsWith("port: ")) {
            ADD_FAILURE() << "the stand-in did not start: " << line.toStdString();
            return;
        }
        m_port = line.mid(6).trimmed().toInt();
    }
    ~ReceptionStandIn() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    // One JSON line per dialogue the stand-in held.
    QByteArray log() const {
        QFile f(m_dir.path() + QStringLiteral("/inbox/log.jsonl"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The log once it holds `lines` dialogues (or what it holds after 5 s):
    // the stand-in notes a dialogue after its last word, which may come after
    // the program is done with it.
    QByteArray logOf(int lines) const {
        QElapsedTimer t;
        t.start();
        QByteArray text = log();
        while (text.count('\n') < lines && t.elapsed() < 5000) {
            QThread::msleep(20);
            text = log();
        }
        return text;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// Key files are slow to make: one per test program, copied where needed.
inline QString SharedTestKey() {
    static QTemporaryDir dir;
    static const QString key = [] {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(VARDO_STANDIN_KEY_SCRIPT), {dir.path()});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            ADD_FAILURE() << "make-test-key: " << p.readAll().toStdString();
        return dir.path() + QStringLiteral("/TestKey.p15");
    }();
    return key;
}

}  // namespace vardo::test
