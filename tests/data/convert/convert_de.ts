<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>iCloudTypeDatas</name>
    <message>
        <source>No Name</source>
        <translation>Ohne Namen</translation>
    </message>
</context>
<context>
    <name>icloudTypeDataSwitchThread</name>
    <message>
        <source>Completed</source>
        <translation>Erledigt</translation>
    </message>
    <message>
        <source>Uncompleted</source>
        <translation>Offen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
</context>
</TS>
