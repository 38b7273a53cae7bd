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
    <name>BackupJsonWriter</name>
    <message>
        <source>Cannot write %1: %2</source>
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
    <message>
        <source>Recovers the contacts, notes, reminders, calendar events and photos of an iCloud account into an output folder (JSON lists, images and an HTML report).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The account: an account folder, a zip archive, a file: URL, or the https address of a CardDAV/CalDAV server (https://contacts.icloud.com).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trust the certificate authorities in &lt;file&gt; (PEM or DER) beside the system&apos;s, for a private server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Apple ID to sign in with.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read the password from the first line of &lt;file&gt;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read the password from the first line of standard input.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trusted device &lt;n&gt; (1, 2, ...) receives the verification code.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>n</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read the verification code from the first line of &lt;file&gt;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read verification codes from standard input, one a line (a wrong code is followed by the next line).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comma-separated categories to recover: %1 (default: all).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The output folder (made if missing).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder for sign-in state (remembered two-step verification); default: the user&apos;s state folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How the recovered photos are laid out: date (photos/&lt;yyyy&gt;/&lt;mm&gt;/), album (photos/&lt;album&gt;/) or flat (photos/); default: date.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>layout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove first what earlier runs wrote into the output folder and nobody changed since; other files stay (a rerun otherwise adds and updates, and keeps the categories not chosen).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Append the log, every warning included, to &lt;file&gt;; default: last-run.log in the cookie folder, begun anew each run.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read a secret (prompt, --password-file or --password-stdin) and print its hash string for account.json.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print nothing but errors, and how many warnings there were with the log file that holds them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in and count what the account holds; write nothing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print a machine-readable summary (JSON) on standard output.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unexpected argument &quot;%1&quot; (the password is never taken from the command line).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give either --password-file or --password-stdin.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--photo-folders takes date, album or flat, not &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--account, --apple-id and --output are required.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Give either --code-file or --code-stdin.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--device takes a number from 1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown stage &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown category &quot;%1&quot;; known: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder for what is kept between runs (files taken out of archives, small renditions of photos and attachments); default: the user&apos;s cache folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The most the cache folder keeps, such as 500M or 2G; the least recently used go first, never what the run uses; default: 2G.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--cache-limit takes a size such as 500M or 2G, not &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HtmlReportWriter</name>
    <message>
        <source>The report&apos;s page is missing from the program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This recovery was stopped before it finished; it lists what had been recovered by then.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OutputFile</name>
    <message>
        <source>Cannot make the folder %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Existing file %1 is not writable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no free temporary name</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OutputManifest</name>
    <message>
        <source>Cannot read %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a manifest icloud-recover wrote</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OutputWriter</name>
    <message>
        <source>1 file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%L1 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> and %L1 more</source>
        <translation type="unfinished"></translation>
    </message>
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
    <name>ProgressBar</name>
    <message>
        <source>1 warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 warnings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecoveryExport</name>
    <message>
        <source>No category was chosen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough free space for %1: about %2 are needed, %3 are free.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The output is incomplete; every file in it is whole.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped while the output was written: every file in it is whole, and exporting again writes the rest.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Written to %1</source>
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
    <message>
        <source>No category was chosen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped by the user: what was recovered before the stop is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finished, but some records or files were not recovered (listed above).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecoverySession</name>
    <message>
        <source>warning: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecoverySummary</name>
    <message>
        <source>not served by this source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not read or not used (%1):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>... and %1 more (see index.html)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>category</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>in account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>recovered (deleted)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReportRows</name>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Organisation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mails</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>URLs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Due</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tags</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notes</source>
        <comment>a reminder&apos;s notes</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calendar</source>
        <comment>an event&apos;s calendar</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Messaging</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prefix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>First name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Middle name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Suffix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Department</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Job title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Birthday</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note attachments</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reminders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group</source>
        <comment>a group of contacts</comment>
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
        <source>No verification code was given.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interrupted: nothing was recovered.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A verification code was sent to %1.</source>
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
    <name>TimeLeftEstimator</name>
    <message>
        <source>about %1 s left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>about %1 min left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>about %1 h %2 min left</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WarningDigest</name>
    <message>
        <source>%1 (%2 times)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (and %2 more like it)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>warning: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secret to hash: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No secret was given.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>icloud-recover: %1
Try --help.</source>
        <translation type="unfinished"></translation>
    </message>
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
