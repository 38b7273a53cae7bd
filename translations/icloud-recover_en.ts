<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AccountChecks</name>
    <message>
        <source>Give the folder of an iCloud export (with folders such as &quot;iCloud Contacts&quot; and &quot;iCloud Photos&quot;) or its zip archives, or a zip archive of it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The account %1 does not exist. %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The account folder %1 cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot use the account: no part of an Apple data export found in %1 (the folder is empty). %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The account %1 cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The account %1 is neither a folder nor a zip archive. %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The account %1 is one part of an export; give its parent folder %2 instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot use the account: no part of an Apple data export found in %1. %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HostOptions</name>
    <message>
        <source>
Example:
  icloud-recover --account &quot;$HOME/Downloads/iCloud Export&quot; \
      --apple-id me@example.com --output &quot;$HOME/Recovered&quot;
  asks for the password (and a verification code when the account has two-step
  verification), then recovers everything into $HOME/Recovered.

The report: &lt;output&gt;/index.html, a page to open in a browser (search, albums,
the originals one click away), beside the JSON lists, contacts.vcf, the
calendars&apos; .ics files, the notes and the photos.
Warnings: each kind is printed once with its count; every one is in the log file.

Exit status:
  0  done
  1  usage or output error
  2  sign-in failed
  3  stopped by the user (Ctrl-C); the output holds what was recovered before
  4  finished, but records or files were left out (named in the summary and
     the report)
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OutputWriter</name>
    <message>
        <source>Cannot write to the output folder %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: move it away or choose another output folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: --clean left what icloud-recover wrote but was changed since (or could not be checked), %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>they are</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: %1 already holds %2 that icloud-recover did not write; %3 left as %4.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%L1 / %L2 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 as %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: the output folder held what icloud-recover did not write (or was changed since) where it writes, %1; it is left as it is, and the recovered file was written beside it: %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecoveryRun</name>
    <message>
        <source>Cannot make the cookie folder %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open the log file %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fetching</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Converting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The output is incomplete; every file in it is whole.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped by the user while the output was written: every file in it is whole, and a rerun writes the rest.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photo files: %1 copied, %2 already in the output folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Some files of the account could not be read or used; they were skipped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Written to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped by the user: the output holds what was recovered before the stop.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finished, but some records or files were not recovered (listed above and in the report).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dry run: nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping: the items recovered so far will be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interrupted: nothing was recovered.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SignInFlow</name>
    <message>
        <source>No password is needed: the account is an Apple data export without sign-in settings (account.json).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No password was given.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a device from 1 to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no trusted device %1 (the account has %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A verification code was sent to %1 +%2 %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No verification code was given.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interrupted: nothing was recovered.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SignInMessages</name>
    <message>
        <source>Signed in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Two-step verification is required: a code is sent to a trusted device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sign-in was refused.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The account could not be reached or read (check the account folder and its account.json, or the server address and the network).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Apple ID or password is incorrect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The account is locked after too many failed sign-ins.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown sign-in result %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The verification code is incorrect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The account is locked after too many wrong codes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The trusted device was not accepted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The verification failed (code %1).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TerminalPrompter</name>
    <message>
        <source>The password file %1 does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password file %1 cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password for %1: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trusted devices:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send the code to device [1]: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verification code: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message numerus="yes">
        <source>%n warning(s), all of them in %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>no log file (it could not be opened)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
