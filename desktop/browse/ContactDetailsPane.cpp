/*
 * Renders one contact as HTML in a read-only text browser: a picture if there is one, the name as
 * a heading, a deleted mark, then a table of labels and values. Values come from the contact's
 * details where it has them, and otherwise from its list columns. The picture is not written into
 * the HTML; it is kept in m_imagePhoto and returned by loadResource when the document asks for the
 * fixed contact-photo URL.
 */
#include "ContactDetailsPane.h"

#include "CCommonUtils.h"
#include "ItemColumns.h"
#include "MVContactItem.h"
#include "MVContactPrivate.h"
#include "MVContactProperty.h"

#include <QBuffer>
#include <QUrl>

namespace
{
// The one image URL the pane serves; every other resource request gets nothing.
const QString kPhotoUrl = QStringLiteral("contact-photo:current");

// An empty value adds no row. Label and value are HTML-escaped and newlines become line breaks, so
// "a<b" then a newline then "c" shows as a&lt;b<br>c.
void appendRow(QString &strHtml, const QString &strLabel, const QString &strValue)
{
    if (strValue.isEmpty())
        return;
    strHtml +=
        QStringLiteral("<tr><td valign=\"top\"><b>%1</b></td><td>%2</td></tr>")
            .arg(strLabel.toHtmlEscaped(),
                 strValue.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

// Property types not named below fall back to Other.
QString typeName(int nType)
{
    switch (nType) {
    case MVContactProperty::Phone:
        return ContactDetailsPane::tr("Phone");
    case MVContactProperty::Email:
        return ContactDetailsPane::tr("E-mail");
    case MVContactProperty::Address:
        return ContactDetailsPane::tr("Address");
    case MVContactProperty::Date:
        return ContactDetailsPane::tr("Date");
    case MVContactProperty::InstantMessage:
        return ContactDetailsPane::tr("Messaging");
    case MVContactProperty::Url:
        return ContactDetailsPane::tr("Web page");
    case MVContactProperty::Group:
        return ContactDetailsPane::tr("Group");
    default:
        return ContactDetailsPane::tr("Other");
    }
}
} // namespace

ContactDetailsPane::ContactDetailsPane(QWidget *pParent) : QTextBrowser(pParent)
{
    setAccessibleName(tr("Contact details"));
    // Clicked links are not followed, so the pane's content stays on the contact.
    setOpenLinks(false);
}

void ContactDetailsPane::showContact(const MVContactItem *pContact)
{
    clear();
    // The old picture is dropped first, so a contact without one never shows the previous
    // contact's.
    m_imagePhoto = QImage();
    if (!pContact)
        return;
    QString strHtml;
    const MVContactPrivate *pDetail = pContact->detailContent();
    QString strName = pContact->value(ItemColumns::Contact::Name);
    if (strName.isEmpty() && pDetail)
        strName = pDetail->contactName();
    if (pDetail && !pDetail->m_bytePhoto.isEmpty()) {
        QBuffer buffer;
        buffer.setData(pDetail->m_bytePhoto);
        buffer.open(QIODevice::ReadOnly);
        // The picture is decoded from memory through the buffer; a null image means the bytes
        // could not be read, and a text notice takes its place.
        QImage photo = CCommonUtils::safeloadImage(&buffer, 128, nullptr);
        if (!photo.isNull()) {
            // Scaled to fit 128 by 128 and keep its shape: 512 by 256 becomes 128 by 64.
            photo = photo.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            m_imagePhoto = photo;
            strHtml += QStringLiteral("<p><img src=\"%1\"></p>").arg(kPhotoUrl);
        } else {
            strHtml += QStringLiteral("<p><i>%1</i></p>")
                           .arg(tr("The contact's picture cannot be shown.").toHtmlEscaped());
        }
    }
    // A contact with neither a column name nor a detail name is headed "(no name)".
    strHtml += QStringLiteral("<h2>%1</h2>")
                   .arg((strName.isEmpty() ? tr("(no name)") : strName).toHtmlEscaped());
    if (pContact->isDeleted())
        strHtml += QStringLiteral("<p><i>%1</i></p>").arg(tr("Deleted").toHtmlEscaped());
    strHtml += QStringLiteral("<table cellspacing=\"4\">");
    if (pDetail) {
        appendRow(strHtml, tr("Prefix"), pDetail->m_strPrefix);
        appendRow(strHtml, tr("First name"), pDetail->m_strFirstName);
        appendRow(strHtml, tr("Middle name"), pDetail->m_strMiddleName);
        appendRow(strHtml, tr("Last name"), pDetail->m_strLastName);
        appendRow(strHtml, tr("Suffix"), pDetail->m_strSuffix);
        appendRow(strHtml, tr("Phonetic first name"), pDetail->m_strPhoneticFirstName);
        appendRow(strHtml, tr("Phonetic last name"), pDetail->m_strPhoneticLastName);
        appendRow(strHtml, tr("Nickname"), pDetail->m_strNickName);
        appendRow(strHtml, tr("Organisation"), pDetail->m_strOrganization);
        appendRow(strHtml, tr("Department"), pDetail->m_strDepartment);
        appendRow(strHtml, tr("Job title"), pDetail->m_strJobTitle);
        appendRow(strHtml, tr("Birthday"), pDetail->m_strBirthday);
        for (const MVContactProperty *pProperty : pDetail->properties()) {
            if (!pProperty)
                continue;
            const QString strType = typeName(pProperty->propType());
            // A labelled property reads as "Type (label)", e.g. "Phone (home)"; without a label
            // only the type shows.
            const QString strLabel = pProperty->propLabel().isEmpty()
                                         ? strType
                                         : tr("%1 (%2)").arg(strType, pProperty->propLabel());
            appendRow(strHtml, strLabel, pProperty->displayText());
        }
        appendRow(strHtml, tr("Note"), pDetail->m_strNote);
    } else {
        // No details: the columns are all there is.
        appendRow(strHtml, tr("Organisation"), pContact->value(ItemColumns::Contact::Organisation));
        appendRow(strHtml, tr("Phone"), pContact->value(ItemColumns::Contact::Phones));
        appendRow(strHtml, tr("E-mail"), pContact->value(ItemColumns::Contact::Emails));
        appendRow(strHtml, tr("Web page"), pContact->value(ItemColumns::Contact::Urls));
    }
    strHtml += QStringLiteral("</table>");
    // setHtml asks loadResource for the img source, so m_imagePhoto has to be set before this
    // call.
    setHtml(strHtml);
}

QVariant ContactDetailsPane::loadResource(int nType, const QUrl &url)
{
    // Only an image request for the photo URL is answered, with the QImage kept by showContact.
    if (nType == QTextDocument::ImageResource && url == QUrl(kPhotoUrl))
        return m_imagePhoto;
    // Nothing else is loaded: a contact's texts never reach out to files or the network.
    return QVariant();
}
