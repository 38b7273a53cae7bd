<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About iCloud Recover</source>
        <translation>Über iCloud Recover</translation>
    </message>
    <message>
        <source>&lt;h2&gt;iCloud Recover&lt;/h2&gt;&lt;p&gt;Version %1&lt;/p&gt;&lt;p&gt;Recovers contacts, notes, reminders, calendars and photos from an iCloud account, Apple&apos;s data export or a CardDAV/CalDAV server.&lt;/p&gt;</source>
        <translation>&lt;h2&gt;iCloud Recover&lt;/h2&gt;&lt;p&gt;Version %1&lt;/p&gt;&lt;p&gt;Stellt Kontakte, Notizen, Erinnerungen, Kalender und Fotos aus einem iCloud-Konto, aus Apples Datenexport oder von einem CardDAV/CalDAV-Server wieder her.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>The libraries this program loads:</source>
        <translation>Die Bibliotheken, die dieses Programm lädt:</translation>
    </message>
    <message>
        <source>windows, images, network</source>
        <translation>Fenster, Bilder, Netzwerk</translation>
    </message>
    <message>
        <source>vCard and iCalendar</source>
        <translation>vCard und iCalendar</translation>
    </message>
    <message>
        <source>HEIC/HEIF pictures</source>
        <translation>HEIC/HEIF-Bilder</translation>
    </message>
    <message>
        <source>videos</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>RAW and DNG pictures</source>
        <translation>RAW- und DNG-Bilder</translation>
    </message>
    <message>
        <source>zip archives</source>
        <translation>ZIP-Archive</translation>
    </message>
    <message>
        <source>archives cut short</source>
        <translation>abgebrochene Archive</translation>
    </message>
    <message>
        <source>notes and reminders documents</source>
        <translation>Dokumente von Notizen und Erinnerungen</translation>
    </message>
    <message>
        <source>the iCloud sign-in</source>
        <translation>die iCloud-Anmeldung</translation>
    </message>
    <message>
        <source>Libraries and their licences</source>
        <translation>Bibliotheken und ihre Lizenzen</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Bibliothek</translation>
    </message>
    <message>
        <source>Used for</source>
        <translation>Verwendet für</translation>
    </message>
    <message>
        <source>Licence</source>
        <translation>Lizenz</translation>
    </message>
    <message>
        <source>About &amp;Qt</source>
        <translation>Über &amp;Qt</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>Über Qt</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>the first page of PDF attachments</source>
        <translation>die erste Seite von PDF-Anhängen</translation>
    </message>
</context>
<context>
    <name>BrowsePage</name>
    <message>
        <source>Browse the recovered data</source>
        <translation>Die wiederhergestellten Daten durchsuchen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Deleted</source>
        <translation>Gelöscht</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Ort</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Kalender</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>List</source>
        <translation>Liste</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Kategorien</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>events</source>
        <translation>Termine</translation>
    </message>
    <message>
        <source>reminders</source>
        <translation>Erinnerungen</translation>
    </message>
    <message>
        <source>Reminders</source>
        <translation>Erinnerungen</translation>
    </message>
    <message>
        <source>Photos</source>
        <translation>Fotos</translation>
    </message>
    <message>
        <source>Search %1</source>
        <translation>%1 durchsuchen</translation>
    </message>
    <message>
        <source>contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>Show deleted</source>
        <translation>Gelöschte zeigen</translation>
    </message>
    <message>
        <source>notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>Note text</source>
        <translation>Text der Notiz</translation>
    </message>
    <message>
        <source>Attachments of the note</source>
        <translation>Anhänge der Notiz</translation>
    </message>
    <message>
        <source>Double-click or press Enter to open the file</source>
        <translation>Doppelklicken oder die Eingabetaste drücken, um die Datei zu öffnen</translation>
    </message>
    <message>
        <source>photos</source>
        <translation>Fotos</translation>
    </message>
    <message>
        <source>Recently Deleted</source>
        <translation>Zuletzt gelöscht</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Double-click or press Enter to open the photo</source>
        <translation>Doppelklicken oder die Eingabetaste drücken, um das Foto zu öffnen</translation>
    </message>
    <message>
        <source>The photos are still being downloaded. They show here when the download has ended.</source>
        <translation>Die Fotos werden noch geladen. Sie erscheinen hier, sobald das Laden beendet ist.</translation>
    </message>
    <message>
        <source>Photos status</source>
        <translation>Status der Fotos</translation>
    </message>
    <message>
        <source>All Photos</source>
        <translation>Alle Fotos</translation>
    </message>
    <message>
        <source>Clear the search</source>
        <translation>Die Suche leeren</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Alle auswählen</translation>
    </message>
</context>
<context>
    <name>CategoriesPage</name>
    <message>
        <source>&lt;h2&gt;What should be recovered?&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Was soll wiederhergestellt werden?&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>%1: in the account</source>
        <translation>%1: im Konto</translation>
    </message>
    <message>
        <source>&amp;Recover</source>
        <translation>&amp;Wiederherstellen</translation>
    </message>
    <message>
        <source>Recover the chosen categories</source>
        <translation>Die gewählten Kategorien wiederherstellen</translation>
    </message>
    <message>
        <source>S&amp;top</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>Stop without recovering</source>
        <translation>Anhalten, ohne wiederherzustellen</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>Reminders</source>
        <translation>Erinnerungen</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Kalender</translation>
    </message>
    <message>
        <source>Photos</source>
        <translation>Fotos</translation>
    </message>
    <message>
        <source>not offered by this source</source>
        <translation>von dieser Quelle nicht angeboten</translation>
    </message>
    <message>
        <source>%1 in the account</source>
        <translation>%1 im Konto</translation>
    </message>
    <message>
        <source>counted as they are recovered</source>
        <translation>werden beim Wiederherstellen gezählt</translation>
    </message>
</context>
<context>
    <name>ContactDetailsPane</name>
    <message>
        <source>Phone</source>
        <translation>Telefon</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Messaging</source>
        <translation>Sofortnachrichten</translation>
    </message>
    <message>
        <source>Web page</source>
        <translation>Webseite</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Sonstiges</translation>
    </message>
    <message>
        <source>Contact details</source>
        <translation>Kontaktdetails</translation>
    </message>
    <message>
        <source>The contact&apos;s picture cannot be shown.</source>
        <translation>Das Bild des Kontakts kann nicht gezeigt werden.</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>Deleted</source>
        <translation>Gelöscht</translation>
    </message>
    <message>
        <source>Prefix</source>
        <translation>Anrede</translation>
    </message>
    <message>
        <source>First name</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <source>Middle name</source>
        <translation>Zweiter Vorname</translation>
    </message>
    <message>
        <source>Last name</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <source>Suffix</source>
        <translation>Namenszusatz</translation>
    </message>
    <message>
        <source>Phonetic first name</source>
        <translation>Vorname (phonetisch)</translation>
    </message>
    <message>
        <source>Phonetic last name</source>
        <translation>Nachname (phonetisch)</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>Spitzname</translation>
    </message>
    <message>
        <source>Organisation</source>
        <translation>Organisation</translation>
    </message>
    <message>
        <source>Department</source>
        <translation>Abteilung</translation>
    </message>
    <message>
        <source>Job title</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Birthday</source>
        <translation>Geburtstag</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
</context>
<context>
    <name>ExportPage</name>
    <message>
        <source>&lt;h2&gt;Export&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Exportieren&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>Export folder</source>
        <translation>Exportordner</translation>
    </message>
    <message>
        <source>&amp;Folder:</source>
        <translation>&amp;Ordner:</translation>
    </message>
    <message>
        <source>C&amp;hoose…</source>
        <translation>&amp;Wählen…</translation>
    </message>
    <message>
        <source>Choose the export folder</source>
        <translation>Den Exportordner wählen</translation>
    </message>
    <message>
        <source>Export %1</source>
        <translation>%1 exportieren</translation>
    </message>
    <message>
        <source>Free space</source>
        <translation>Freier Speicherplatz</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>&amp;Exportieren</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Export progress</source>
        <translation>Fortschritt des Exports</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>Pause the export</source>
        <translation>Den Export pausieren</translation>
    </message>
    <message>
        <source>S&amp;top</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>Stop the export</source>
        <translation>Den Export anhalten</translation>
    </message>
    <message>
        <source>&amp;Show in folder</source>
        <translation>Im Ordner &amp;zeigen</translation>
    </message>
    <message>
        <source>Show the exported files in their folder</source>
        <translation>Die exportierten Dateien in ihrem Ordner zeigen</translation>
    </message>
    <message>
        <source>&amp;Open the report</source>
        <translation>&amp;Bericht öffnen</translation>
    </message>
    <message>
        <source>Open the report</source>
        <translation>Den Bericht öffnen</translation>
    </message>
    <message>
        <source>Export message</source>
        <translation>Meldung des Exports</translation>
    </message>
    <message>
        <source>&amp;Resume</source>
        <translation>&amp;Fortsetzen</translation>
    </message>
    <message>
        <source>Resume the export</source>
        <translation>Den Export fortsetzen</translation>
    </message>
    <message>
        <source>Export to which folder?</source>
        <translation>In welchen Ordner exportieren?</translation>
    </message>
    <message>
        <source>Needs about %1; the free space of this disk is unknown.</source>
        <translation>Benötigt etwa %1; der freie Speicherplatz dieses Laufwerks ist unbekannt.</translation>
    </message>
    <message>
        <source>Not enough space: the export needs about %1, the disk has %2 free. Choose another folder or fewer categories.</source>
        <translation>Nicht genug Speicherplatz: Der Export benötigt etwa %1, auf dem Laufwerk sind %2 frei. Wählen Sie einen anderen Ordner oder weniger Kategorien.</translation>
    </message>
    <message>
        <source>Needs about %1 of %2 free.</source>
        <translation>Benötigt etwa %1 von %2 freiem Speicherplatz.</translation>
    </message>
    <message>
        <source>Exported to %1.</source>
        <translation>Nach %1 exportiert.</translation>
    </message>
    <message>
        <source>Exported to %1; some files could not be written (see the report).</source>
        <translation>Nach %1 exportiert; einige Dateien konnten nicht geschrieben werden (siehe Bericht).</translation>
    </message>
    <message>
        <source>Stopped: what was written is in %1.</source>
        <translation>Angehalten: Was geschrieben wurde, liegt in %1.</translation>
    </message>
    <message>
        <source>The export failed.</source>
        <translation>Der Export ist fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>ItemTableModel</name>
    <message>
        <source>Deleted</source>
        <translation>Gelöscht</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>iCloud Recover</source>
        <translation>iCloud Recover</translation>
    </message>
    <message>
        <source>&amp;New recovery</source>
        <translation>&amp;Neue Wiederherstellung</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>&amp;Durchsuchen</translation>
    </message>
    <message>
        <source>&amp;Progress</source>
        <translation>&amp;Fortschritt</translation>
    </message>
    <message>
        <source>&amp;Export…</source>
        <translation>&amp;Exportieren…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;About iCloud Recover</source>
        <translation>Über iCloud &amp;Recover</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Recovery</source>
        <translation>Wiederherstellung</translation>
    </message>
</context>
<context>
    <name>NoteAttachmentModel</name>
    <message>
        <source>(no name)</source>
        <translation>(ohne Namen)</translation>
    </message>
    <message>
        <source>Available when the download has ended</source>
        <translation>Verfügbar, sobald das Laden beendet ist</translation>
    </message>
    <message>
        <source>No file recovered</source>
        <translation>Keine Datei wiederhergestellt</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
</context>
<context>
    <name>PhotoListModel</name>
    <message>
        <source>Album: %1</source>
        <translation>Album: %1</translation>
    </message>
    <message>
        <source>Taken: %1</source>
        <translation>Aufgenommen: %1</translation>
    </message>
    <message>
        <source>Recently deleted</source>
        <translation>Zuletzt gelöscht</translation>
    </message>
    <message>
        <source>No preview: %1</source>
        <translation>Keine Vorschau: %1</translation>
    </message>
    <message>
        <source>%1, recently deleted</source>
        <translation>%1, zuletzt gelöscht</translation>
    </message>
</context>
<context>
    <name>PhotoViewer</name>
    <message>
        <source>Photo</source>
        <translation>Foto</translation>
    </message>
    <message>
        <source>Photo viewer</source>
        <translation>Fotoanzeige</translation>
    </message>
    <message>
        <source>Photo status</source>
        <translation>Status des Fotos</translation>
    </message>
    <message>
        <source>Close the photo</source>
        <translation>Das Foto schließen</translation>
    </message>
    <message>
        <source>Loading %1 ...</source>
        <translation>%1 wird geladen …</translation>
    </message>
    <message>
        <source>Cannot show this file. It is at: %1</source>
        <translation>Diese Datei kann nicht gezeigt werden. Sie liegt hier: %1</translation>
    </message>
    <message>
        <source>%1 (%2 x %3 pixels)</source>
        <translation>%1 (%2 × %3 Pixel)</translation>
    </message>
</context>
<context>
    <name>ProgressPage</name>
    <message>
        <source>&lt;h2&gt;Recovering&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Wiederherstellung läuft&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>Stage</source>
        <translation>Schritt</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Items done</source>
        <translation>Erledigte Einträge</translation>
    </message>
    <message>
        <source>Time left</source>
        <translation>Verbleibende Zeit</translation>
    </message>
    <message>
        <source>S&amp;top</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message>
        <source>Stop the recovery</source>
        <translation>Die Wiederherstellung anhalten</translation>
    </message>
    <message>
        <source>&amp;Browse</source>
        <translation>&amp;Durchsuchen</translation>
    </message>
    <message>
        <source>Browse what was recovered</source>
        <translation>Das Wiederhergestellte durchsuchen</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Messages of the recovery</source>
        <translation>Meldungen der Wiederherstellung</translation>
    </message>
    <message>
        <source>Starting…</source>
        <translation>Wird gestartet…</translation>
    </message>
    <message>
        <source>&amp;Resume</source>
        <translation>&amp;Fortsetzen</translation>
    </message>
    <message>
        <source>Resume the recovery</source>
        <translation>Die Wiederherstellung fortsetzen</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausiert</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>Pause the recovery</source>
        <translation>Die Wiederherstellung pausieren</translation>
    </message>
    <message>
        <source>Problem: %1</source>
        <translation>Problem: %1</translation>
    </message>
    <message>
        <source>Stopping…</source>
        <translation>Wird angehalten…</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Finished: some items could not be read (see the messages)</source>
        <translation>Beendet: Einige Einträge konnten nicht gelesen werden (siehe Meldungen)</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>The sign-in failed</source>
        <translation>Die Anmeldung ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed (see the messages)</source>
        <translation>Fehlgeschlagen (siehe Meldungen)</translation>
    </message>
</context>
<context>
    <name>SignInPage</name>
    <message>
        <source>&lt;h2&gt;Sign in&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Anmelden&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>&amp;Sign in</source>
        <translation>&amp;Anmelden</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Where should the verification code go?</source>
        <translation>Wohin soll der Bestätigungscode gesendet werden?</translation>
    </message>
    <message>
        <source>Trusted devices</source>
        <translation>Vertrauenswürdige Geräte</translation>
    </message>
    <message>
        <source>Send &amp;code</source>
        <translation>&amp;Code senden</translation>
    </message>
    <message>
        <source>Send the code to the chosen device</source>
        <translation>Den Code an das gewählte Gerät senden</translation>
    </message>
    <message>
        <source>Verification code</source>
        <translation>Bestätigungscode</translation>
    </message>
    <message>
        <source>Send the code &amp;again</source>
        <translation>Code &amp;erneut senden</translation>
    </message>
    <message>
        <source>Send the code again</source>
        <translation>Den Code erneut senden</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>&amp;Bestätigen</translation>
    </message>
    <message>
        <source>Verify the code</source>
        <translation>Den Code bestätigen</translation>
    </message>
    <message>
        <source>Sign-in message</source>
        <translation>Meldung der Anmeldung</translation>
    </message>
    <message>
        <source>Waiting for the account…</source>
        <translation>Warten auf das Konto…</translation>
    </message>
    <message>
        <source>Cance&amp;l</source>
        <translation>Abb&amp;rechen</translation>
    </message>
    <message>
        <source>Cancel the sign-in</source>
        <translation>Die Anmeldung abbrechen</translation>
    </message>
    <message>
        <source>Apple ID: %1</source>
        <translation>Apple-ID: %1</translation>
    </message>
    <message>
        <source>&amp;Back</source>
        <translation>&amp;Zurück</translation>
    </message>
    <message>
        <source>Back to the choice of the account</source>
        <translation>Zurück zur Wahl des Kontos</translation>
    </message>
</context>
<context>
    <name>SourcePage</name>
    <message>
        <source>&lt;h2&gt;Where is the data to recover?&lt;/h2&gt;</source>
        <translation>&lt;h2&gt;Wo liegen die Daten, die wiederhergestellt werden sollen?&lt;/h2&gt;</translation>
    </message>
    <message>
        <source>&amp;iCloud account</source>
        <translation>&amp;iCloud-Konto</translation>
    </message>
    <message>
        <source>iCloud account</source>
        <translation>iCloud-Konto</translation>
    </message>
    <message>
        <source>Mainland &amp;China</source>
        <translation>Festland-&amp;China</translation>
    </message>
    <message>
        <source>Account in mainland China</source>
        <translation>Konto in Festland-China</translation>
    </message>
    <message>
        <source>Apple&apos;s data &amp;export</source>
        <translation>Apples Daten&amp;export</translation>
    </message>
    <message>
        <source>Apple&apos;s data export</source>
        <translation>Apples Datenexport</translation>
    </message>
    <message>
        <source>Folder or zip file of the data export</source>
        <translation>Ordner oder ZIP-Datei des Datenexports</translation>
    </message>
    <message>
        <source>A folder, or the folder of its zip files</source>
        <translation>Ein Ordner oder der Ordner seiner ZIP-Dateien</translation>
    </message>
    <message>
        <source>&amp;Folder…</source>
        <translation>&amp;Ordner…</translation>
    </message>
    <message>
        <source>Choose the export folder</source>
        <translation>Den Exportordner wählen</translation>
    </message>
    <message>
        <source>&amp;Zip files…</source>
        <translation>&amp;ZIP-Dateien…</translation>
    </message>
    <message>
        <source>Choose the export&apos;s zip files</source>
        <translation>Die ZIP-Dateien des Exports wählen</translation>
    </message>
    <message>
        <source>CardDAV/CalDAV &amp;server</source>
        <translation>CardDAV/CalDAV-&amp;Server</translation>
    </message>
    <message>
        <source>CardDAV/CalDAV server</source>
        <translation>CardDAV/CalDAV-Server</translation>
    </message>
    <message>
        <source>Server address</source>
        <translation>Serveradresse</translation>
    </message>
    <message>
        <source>Apple ID or user name</source>
        <translation>Apple-ID oder Benutzername</translation>
    </message>
    <message>
        <source>&amp;Apple ID (user name):</source>
        <translation>&amp;Apple-ID (Benutzername):</translation>
    </message>
    <message>
        <source>Problem with the account</source>
        <translation>Problem mit dem Konto</translation>
    </message>
    <message>
        <source>&amp;Next</source>
        <translation>&amp;Weiter</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>The folder of Apple&apos;s data export</source>
        <translation>Der Ordner von Apples Datenexport</translation>
    </message>
    <message>
        <source>The zip files of Apple&apos;s data export</source>
        <translation>Die ZIP-Dateien von Apples Datenexport</translation>
    </message>
    <message>
        <source>Zip files (*.zip)</source>
        <translation>ZIP-Dateien (*.zip)</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Recovers contacts, notes, reminders, calendars and photos from iCloud.</source>
        <translation>Stellt Kontakte, Notizen, Erinnerungen, Kalender und Fotos aus iCloud wieder her.</translation>
    </message>
    <message>
        <source>The language of the window (de, en); default: the system&apos;s.</source>
        <translation>Die Sprache des Fensters (de, en); Vorgabe: die des Systems.</translation>
    </message>
    <message>
        <source>Extra certificate authorities (PEM or DER) for a private CardDAV/CalDAV server.</source>
        <translation>Zusätzliche Zertifizierungsstellen (PEM oder DER) für einen eigenen CardDAV/CalDAV-Server.</translation>
    </message>
    <message>
        <source>Folder of the sign-in state; default: the one icloud-recover uses.</source>
        <translation>Ordner des Anmeldezustands; Vorgabe: der von icloud-recover.</translation>
    </message>
    <message>
        <source>Folder of what the account source keeps between runs; default: the one icloud-recover uses.</source>
        <translation>Ordner dessen, was die Kontoquelle zwischen den Läufen aufbewahrt; Vorgabe: der von icloud-recover.</translation>
    </message>
</context>
</TS>
