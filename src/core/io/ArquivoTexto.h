#pragma once

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>

namespace vardo {

// The text files other systems hand us (documents, charts of accounts) and
// we hand back: one record per line, read and written a line at a time so
// that a file of any size costs the memory of its longest line.
class LinhasDeArquivo {
public:
    // Opens the file; aberto() tells whether it could be read.
    explicit LinhasDeArquivo(const QString& path);
    bool aberto() const { return m_aberto; }

    // The number of lines, counted before the first line is read. A last line
    // without its line break still counts; an empty file has none.
    int linhas() const { return m_linhas; }

    // The next line without its CR LF (or LF); false at the end or on a read
    // error (erro() then tells).
    bool proxima(QString& line);
    bool erro() const { return m_erro; }

private:
    QFile m_file;
    bool m_aberto = false;
    bool m_erro = false;
    bool m_utf8 = false;
    int m_linhas = 0;
    QByteArray m_bytes;
};

// A text file written in the Windows code page with CR LF line ends, as the
// systems on the other side of these files read them. A character the code
// page lacks is written as "?": the file stays readable, and what the user
// stored is not changed. Nothing is on disk under the final name until
// fecha() succeeds, so a full disk never leaves a half file that looks whole.
class GravadorDeLinhas {
public:
    // False when the file cannot be created.
    bool abre(const QString& path);
    void escreve(const QString& line);
    // Writes out what is pending and puts the file in place; false, with any
    // older file of that name left as it was, when the disk refused any of it.
    bool fecha();
    bool aberto() const { return m_file.isOpen(); }

private:
    QSaveFile m_file;
    QByteArray m_buffer;
    bool m_erro = false;
};

// Keeps an import's error list under `nome` in `pasta` (made when missing),
// replacing an older list of that name, and returns its full name. Throws
// Rejection, in the program's words, when the folder or the file cannot be
// written.
QString GravaListaDeErros(const QString& lista, const QString& pasta, const QString& nome);

}  // namespace vardo
