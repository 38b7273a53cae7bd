#pragma once

#include <QImage>
#include <QTextBrowser>

class MVContactItem;

/** The details of one contact: every name part and text, every property (phones, e-mails,
 *  addresses, dates, accounts, URLs, groups) with its label, and the contact's picture. */
class ContactDetailsPane : public QTextBrowser
{
    Q_OBJECT
public:
    explicit ContactDetailsPane(QWidget *pParent = nullptr);

    /** Shows @p pContact; null shows nothing. The item is read now, not kept. */
    void showContact(const MVContactItem *pContact);

protected:
    QVariant loadResource(int nType, const QUrl &url) override;

private:
    QImage m_imagePhoto;
};
