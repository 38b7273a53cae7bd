#pragma once

#include <QAbstractTableModel>
#include <QVector>

class MVNoteItem;

/**
 * The attachments of one note: name and type, and the file once the job has made it
 * available. The file paths are read only when the model is told the files are settled:
 * until the job ends another thread still writes them.
 */
class NoteAttachmentModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit NoteAttachmentModel(QObject *pParent = nullptr);

    /** Shows the attachments of @p pNote (null: none); @p bFilesSettled whether their file
     *  paths may be read. */
    void reset(const MVNoteItem *pNote, bool bFilesSettled);
    /** The file of a row; empty while unknown or when the attachment has none. */
    QString filePathAt(int nRow) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int nRole = Qt::DisplayRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation,
                        int nRole = Qt::DisplayRole) const override;

private:
    struct Row {
        QString strName;
        QString strType;
        QString strPath;
    };
    QVector<Row> m_vecRows;
    bool m_bFilesSettled = false;
};
