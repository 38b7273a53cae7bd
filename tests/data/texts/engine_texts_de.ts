<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>OutputFile</name>
    <message>
        <source>Cannot make the folder %1</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
</context>
<context>
    <name>RecoverySummary</name>
    <message>
        <source>category</source>
        <translation>Kategorie</translation>
    </message>
    <message>
        <source>in account</source>
        <translation>im Konto</translation>
    </message>
</context>
<context>
    <name>ReportRows</name>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
</context>
<context>
    <name>SignInMessages</name>
    <message>
        <source>The Apple ID or password is incorrect.</source>
        <translation>Apple-ID oder Passwort ist falsch.</translation>
    </message>
</context>
</TS>
