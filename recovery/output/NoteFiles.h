#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>

#include <QString>

class MVBackup;
class OutputJobs;
class OutputManifest;

/**
 * Writes each recovered note as a text file beside copies of its attachments:
 * notes/[<folder>/]<title>/<title>.txt, deleted notes under notes/Recently Deleted/. In the
 * text, an attachment stands as "[<file name>]" where the note had it. Names are made safe and
 * unique and come out the same on every run.
 */
class NoteFiles
{
public:
    /** Places each file through @p pManifest (when given), never over a file the tool did
     *  not write. */
    explicit NoteFiles(const QString &strOutput, OutputManifest *pManifest = nullptr);

    /** Chooses the names of every note's text file and attachment copies (the getters
     *  answer from here on), without writing. */
    void plan(const MVBackup &backup);
    /** Queues the writing of what plan() chose on @p jobs: the texts, and the copies of the
     *  attachments, of the deleted notes (@p bDeleted) or of the others. A caller queues the
     *  deleted ones first, so that a stop keeps them. */
    void write(OutputJobs &jobs, bool bDeleted) const;
    /** How many files write() writes. */
    int fileCount() const;

    /** The copy of an attachment file (by the path the item holds), relative to the output
     *  folder; empty when none. */
    QString recoveredOf(const QString &strSource) const { return m_hashRecovered.value(strSource); }
    /** The text file of the note at @p nIndex of the notes list; empty when none. */
    QString textOf(int nIndex) const { return m_hashTexts.value(nIndex); }

private:
    struct Note {
        QString strText;     // relative path of the text file
        QByteArray byteBody; // its content
        QDateTime modified;  // the note's date
        bool bDeleted = false;
        QList<QPair<QString, QString>> listCopies; // attachment source → relative path
    };

    QString m_strOutput;
    OutputManifest *m_pManifest;
    QList<Note> m_listNotes;
    QHash<QString, QString> m_hashRecovered;
    QHash<int, QString> m_hashTexts;
};
