#pragma once

#include "entry/EntryFrame.h"
#include "model/Declaration.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vardo {

class Database;
class Interaction;

// The namespace of the national NFS-e layout; elements of any other are not read.
extern const char* const kNamespaceNFSe;

// One invoice of the national layout (NFSe > infNFSe > DPS > infDPS) as a
// person would type it on the services-provided screen: texts with the
// decimal comma and dates dd/mm/yyyy. A field the file lacks stays empty;
// `recusa` says why the invoice cannot be entered at all (an element it
// needs is missing or unreadable), empty when it can.
struct NotaNFSe {
    QString chave;             // access key (infNFSe Id without "NFS"), for its cancellation
    QString numero;            // nNFSe
    QString data;              // dCompet
    QString valor;             // valores/vServPrest/vServ
    QString aliquota;          // pAliqAplic, else tribMun/pAliq; empty: not in the file
    QString retido;            // vISSQN when the taker or the intermediary retained it
    QString substituto;        // CNPJ/CPF of who retained it
    QString prestador;         // prest CNPJ/CPF
    bool homologacao = false;  // tpAmb 2: issued in the authority's test environment
    QString recusa;
};

// What one file holds: its invoices and the access keys of the invoices its
// registered cancellation events (e101101, e105102) cancel; why each other
// event it held cancels nothing.
struct ArquivoNFSe {
    std::vector<NotaNFSe> notas;
    QStringList cancelamentos;
    QStringList eventosRecusados;
};

// Reads a whole file with QXmlStreamReader. A file that cannot be opened,
// is not well-formed XML (truncated), or holds neither an NFS-e nor an event
// of the national layout is refused (Rejection) with what is wrong with it;
// the report puts the file's name before it.
ArquivoNFSe LeArquivoNFSe(const QString& path);

// What a run did, one line per invoice (or per file or event that gave
// none), in the order read.
struct RelatorioNFSe {
    struct Linha {
        QString arquivo;  // the file's name, without its folder
        QString numero;   // the invoice's number; empty for a file or an event
        bool lancada = false;
        bool cancelada = false;  // entered as a cancelled document
        QString motivo;          // why it was refused
    };
    std::vector<Linha> linhas;

    int lancadas() const;
    int recusadas() const;
    // The lines and the total, as the command prints them and the window shows them.
    QString texto() const;
};

// The services-provided frame of the bookkeeping that takes invoices: the
// ordinary one, or the one of services without own tax. Refuses (Rejection)
// a bookkeeping that shows neither. Throws DbError.
const EntryFrameDef& FrameDeNFSe(Database& db, const BookkeepingKey& key);

// The declaration's first bookkeeping (by type, then work) with such a frame.
// Refuses (Rejection) when it has none. Throws DbError.
BookkeepingKey EscrituracaoDeNFSe(Database& db, const DeclarationKey& key);

// Enters the invoices of a file, or of every .xml file of a folder (not its
// subfolders, in name order), as documents of kind 88 of the bookkeeping's
// services-provided frame, each through that frame's dataset and rules as if
// typed. An invoice those rules refuse, one issued by another provider or in
// the test environment, and a file that cannot be read are told in the report
// and the others go on. Every invoice taken is stored in one transaction,
// committed at the end: a run that stops half way stores none. Refuses
// (Rejection) a bookkeeping that may not be changed and a path without any
// file; a database failure (DbError) rolls everything back.
RelatorioNFSe ImportaNFSe(Database& db, Interaction& ui, const BookkeepingKey& key,
                          const QString& path);

// "Importar NFS-e" on the services-provided screens: a folder or one file,
// as the person chooses, then the report.
FrameOutcome ImportaNFSeNaTela(const FrameContext& ctx);

}  // namespace vardo
