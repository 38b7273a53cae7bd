// The recovery report: the data scripts beside this one call Report.run, Report.view and
// Report.rows; the page shows one view at a time and loads a view's rows when it is opened.
// Everything from the account is put on the page as text, never as markup.
"use strict";

const Report = (() => {
    const views = new Map(); // key → { meta, rows, loaded (scripts), loading, failed }
    let run = { account: "", date: "", stopped: false, problems: [] };
    let current = null; // the view shown: { key, view, params, matches }
    let refreshQueued = false;

    const pageSizes = { photos: 120, attachments: 120, notes: 20 };
    const tablePageSize = 100;
    const numbers = new Intl.NumberFormat("en");

    // --- Small helpers -----------------------------------------------------------------

    function el(tag, attributes, ...children) {
        const node = document.createElement(tag);
        for (const [name, value] of Object.entries(attributes || {})) {
            if (value === null || value === undefined || value === false) continue;
            if (name === "class") node.className = value;
            else if (name.startsWith("on")) node.addEventListener(name.slice(2), value);
            else node.setAttribute(name, value === true ? "" : value);
        }
        for (const child of children.flat(Infinity)) {
            if (child === null || child === undefined || child === false) continue;
            node.append(child instanceof Node ? child : String(child));
        }
        return node;
    }

    // A path relative to the report, each part percent-encoded.
    function href(path) {
        return path.split("/").map(encodeURIComponent).join("/");
    }

    function count(n) {
        return n === null || n === undefined ? "?" : numbers.format(n);
    }

    function bytes(n) {
        if (!n) return "";
        const units = ["bytes", "KB", "MB", "GB"];
        let i = 0;
        while (n >= 1000 && i < units.length - 1) {
            n /= 1000;
            ++i;
        }
        return (i === 0 ? n : n.toFixed(1)) + " " + units[i];
    }

    function deletedBadge(deleted) {
        return deleted ? el("span", { class: "badge" }, "Deleted") : null;
    }

    // The account's own marks on a photo. A hidden photo is recovered and shown like any
    // other: the mark tells whoever reviews it that the owner kept it out of sight.
    function markBadges(photo) {
        return [
            photo.favorite ? el("span", { class: "badge mark" }, "Favourite") : null,
            photo.hidden ? el("span", { class: "badge mark" }, "Hidden") : null,
        ];
    }

    function fileLink(path, text, attributes) {
        return el("a", Object.assign({ href: href(path) }, attributes || {}), text || path);
    }

    // --- Data, as the data scripts deliver it -------------------------------------------

    function loadRows(view) {
        if (view.loading) return;
        view.loading = true;
        const next = () => {
            if (view.loaded >= view.meta.chunks) return;
            const script = el("script", { src: `report/data/${view.meta.key}-${view.loaded}.js` });
            script.addEventListener("load", next);
            script.addEventListener("error", () => {
                view.failed = true;
                queueRefresh();
            });
            document.head.append(script);
        };
        next();
    }

    const api = {
        run(data) {
            run = data;
        },
        view(meta) {
            views.set(meta.key, { meta, rows: [], loaded: 0, loading: false });
        },
        rows(key, chunk, rows) {
            const view = views.get(key);
            if (!view || chunk !== view.loaded) return;
            for (const row of rows) view.rows.push(row);
            ++view.loaded;
            if (current && current.view === view) queueRefresh();
        },
    };

    // --- Search and filters -------------------------------------------------------------

    // All the row's text in lower case, for the search box. Made anew for each search: kept,
    // it would make a large view's memory half as large again.
    function haystack(key, row) {
        let parts;
        if (key === "photos")
            parts = [
                row.name,
                row.date,
                row.dateSource,
                row.dateUnknown ? "date unknown" : "",
                row.favorite ? "favourite" : "",
                row.hidden ? "hidden" : "",
                ...row.albums,
            ];
        else if (key === "attachments") parts = [row.name, row.note];
        else if (key === "notes")
            parts = [row.title, row.folder, row.date, ...row.pieces.map((p) => p.text || p.name)];
        else parts = [...row.cells, ...(row.details || []).filter((d, i) => i % 2)];
        return parts.filter(Boolean).join("\n").toLowerCase();
    }

    function matchesAll(text, terms) {
        return terms.every((term) => text.includes(term));
    }

    function filtered(key, view, params) {
        const terms = (params.get("q") || "").toLowerCase().split(/\s+/).filter(Boolean);
        const deletedOnly = params.get("deleted") === "1";
        const favoriteOnly = params.get("favorite") === "1";
        const hiddenOnly = params.get("hidden") === "1";
        const album = params.get("album");
        const note = params.get("note");
        return view.rows.filter(
            (row) =>
                (!deletedOnly || row.deleted) &&
                (!favoriteOnly || row.favorite) &&
                (!hiddenOnly || row.hidden) &&
                (!album || row.albums.includes(album)) &&
                (note === null || String(row.id) === note) &&
                (!terms.length || matchesAll(haystack(key, row), terms))
        );
    }

    // --- The address: "#contacts?q=smith&deleted=1&page=2" -------------------------------

    function readHash() {
        const hash = location.hash.slice(1);
        const at = hash.indexOf("?");
        const key = decodeURIComponent(at < 0 ? hash : hash.slice(0, at));
        const params = new URLSearchParams(at < 0 ? "" : hash.slice(at + 1));
        return { key: views.has(key) ? key : "overview", params };
    }

    function viewHash(key, params) {
        const query = params.toString();
        return "#" + key + (query ? "?" + query : "");
    }

    function setParam(name, value) {
        if (value) current.params.set(name, value);
        else current.params.delete(name);
        if (name !== "page") current.params.delete("page");
        history.replaceState(null, "", viewHash(current.key, current.params));
        refresh();
    }

    // --- Header and tabs ----------------------------------------------------------------

    function renderHeader() {
        const line = document.getElementById("run");
        line.replaceChildren(
            "Account: ",
            el("strong", {}, run.account || "unknown"),
            ` · recovered ${run.date}`
        );
        const tabs = document.getElementById("tabs");
        tabs.replaceChildren(el("li", {}, el("a", { href: "#overview", "data-key": "overview" }, "Overview")));
        for (const [key, view] of views)
            tabs.append(
                el(
                    "li",
                    {},
                    el(
                        "a",
                        { href: "#" + key, "data-key": key },
                        view.meta.title,
                        " ",
                        el("span", { class: "count" }, count(view.meta.rows))
                    )
                )
            );
    }

    function markTab(key) {
        for (const link of document.querySelectorAll("#tabs a")) {
            if (link.dataset.key === key) link.setAttribute("aria-current", "page");
            else link.removeAttribute("aria-current");
        }
    }

    // --- The overview -------------------------------------------------------------------

    function renderOverview(main) {
        const table = el(
            "table",
            { class: "summary" },
            el("caption", {}, "What the account held and what was recovered"),
            el(
                "thead",
                {},
                el(
                    "tr",
                    {},
                    ["Category", "In the account", "Recovered", "Of them deleted", "Not recovered", "Recovered on", "Files"].map(
                        (text) => el("th", { scope: "col" }, text)
                    )
                )
            )
        );
        const body = el("tbody");
        const cell = (label, className, ...content) => el("td", { class: className, "data-label": label }, content);
        for (const [key, view] of views) {
            const meta = view.meta;
            body.append(
                el(
                    "tr",
                    {},
                    el("th", { scope: "row" }, el("a", { href: "#" + key }, meta.title)),
                    cell("In the account", "number", meta.notServed || count(meta.inAccount)),
                    cell(
                        "Recovered",
                        "number",
                        count(meta.recovered),
                        key === "photos" && meta.albumEntries !== meta.rows
                            ? ` files (${count(meta.albumEntries)} album entries)`
                            : ""
                    ),
                    cell("Of them deleted", "number", count(meta.deleted)),
                    cell("Not recovered", "number", meta.notServed ? "" : count(meta.notRecovered)),
                    cell("Recovered on", null, el("time", {}, meta.date)),
                    cell("Files", null, fileLinks(meta.files))
                )
            );
        }
        table.append(body);
        main.append(el("h2", { id: "view-title" }, "Overview"), table);
        if (views.size === 0) main.append(el("p", {}, "Nothing was recovered into this folder."));
        if (run.problems.length) {
            main.append(
                el("h2", {}, `Not read or not used (${count(run.problems.length)})`),
                el(
                    "p",
                    {},
                    "These files or records of the account could not be read or used; the rest was recovered."
                ),
                el("ul", { class: "problems" }, run.problems.map((problem) => el("li", {}, problem)))
            );
        }
        main.append(
            el(
                "p",
                { class: "hint" },
                "Dates are written year-month-day (ISO 8601) in the time the account records."
            )
        );
    }

    function fileLinks(files) {
        const links = [];
        for (const file of files || []) {
            if (links.length) links.push(" ");
            links.push(fileLink(file));
        }
        return links;
    }

    // --- A category's view --------------------------------------------------------------

    function renderView(main, key, view) {
        const meta = view.meta;
        const params = current.params;
        const search = el("input", {
            type: "search",
            id: "search",
            value: params.get("q") || "",
            placeholder: "Search every column",
            oninput: debounce((event) => setParam("q", event.target.value.trim()), 200),
        });
        const deleted = el("input", {
            type: "checkbox",
            id: "deleted-only",
            checked: params.get("deleted") === "1",
            onchange: (event) => setParam("deleted", event.target.checked ? "1" : ""),
        });
        const filters = el(
            "form",
            { class: "filters", role: "search", onsubmit: (event) => event.preventDefault() },
            el("label", { for: "search" }, "Search "),
            search,
            el("label", { class: "check" }, deleted, " Deleted only")
        );
        if (key === "photos") filters.append(...markChecks(params), albumChooser(view));
        main.append(
            el("h2", { id: "view-title" }, meta.title),
            el("p", { class: "files" }, meta.files && meta.files.length ? ["Files: ", fileLinks(meta.files)] : null),
            filters,
            el("p", { id: "status", class: "status", "aria-live": "polite" }),
            el("div", { id: "results" }),
            el("nav", { id: "pager", class: "pager", "aria-label": "Pages" })
        );
        if (params.get("note") !== null)
            filters.append(
                el("button", { type: "button", onclick: () => setParam("note", "") }, "Show every note")
            );
        loadRows(view);
    }

    function albumChooser(view) {
        const select = el(
            "select",
            { id: "album", onchange: (event) => setParam("album", event.target.value) },
            el("option", { value: "" }, "All albums")
        );
        const label = el("label", { for: "album" }, "Album ");
        select.dataset.filled = "0";
        view.fillAlbums = () => {
            if (view.loaded < view.meta.chunks || select.dataset.filled === "1") return;
            const counts = new Map();
            for (const row of view.rows)
                for (const album of row.albums) counts.set(album, (counts.get(album) || 0) + 1);
            for (const [album, n] of [...counts].sort((a, b) => a[0].localeCompare(b[0])))
                select.append(el("option", { value: album }, `${album} (${count(n)})`));
            select.value = current.params.get("album") || "";
            select.dataset.filled = "1";
        };
        return el("span", {}, label, select);
    }

    function debounce(action, ms) {
        let timer = 0;
        return (event) => {
            clearTimeout(timer);
            timer = setTimeout(() => action(event), ms);
        };
    }

    function queueRefresh() {
        if (refreshQueued) return;
        refreshQueued = true;
        requestAnimationFrame(() => {
            refreshQueued = false;
            refresh();
        });
    }

    // Shows the page of matching rows the address asks for.
    function refresh() {
        if (!current || !current.view) return;
        const { key, view, params } = current;
        if (view.fillAlbums) view.fillAlbums();
        const rows = filtered(key, view, params);
        current.matches = rows;
        const size = pageSizes[key] || tablePageSize;
        const pages = Math.max(1, Math.ceil(rows.length / size));
        const page = Math.min(pages, Math.max(1, parseInt(params.get("page") || "1", 10) || 1));
        const first = (page - 1) * size;
        const shown = rows.slice(first, first + size);

        const loading = view.loaded < view.meta.chunks;
        // Marks for whoever measures the page (the report's benchmark).
        if (shown.length && !current.shownMarked) {
            current.shownMarked = true;
            performance.mark("rows-shown");
        }
        if (!loading && !current.completeMarked) {
            current.completeMarked = true;
            performance.mark("rows-complete");
        }
        let status = rows.length
            ? `Showing ${count(first + 1)}–${count(first + shown.length)} of ${count(rows.length)}`
            : view.meta.rows === 0
              ? "Nothing of this category was recovered."
              : "Nothing matches.";
        if (rows.length !== view.rows.length) status += ` (of ${count(view.rows.length)})`;
        if (loading) status += view.failed ? " — part of the data could not be loaded." : " — loading…";
        document.getElementById("status").textContent = status;

        const results = document.getElementById("results");
        const renderers = { photos: photoGrid, attachments: attachmentGrid, notes: noteList };
        results.replaceChildren((renderers[key] || table)(view, shown, first));
        renderPager(pages, page);
    }

    function renderPager(pages, page) {
        const pager = document.getElementById("pager");
        pager.replaceChildren();
        if (pages <= 1) return;
        const go = (n) => () => {
            setParam("page", n > 1 ? String(n) : "");
            document.getElementById("view-title").scrollIntoView();
        };
        const button = (text, n, label) =>
            el("button", { type: "button", disabled: n === page, "aria-label": label, onclick: go(n) }, text);
        pager.append(
            button("« First", 1, "First page"),
            button("‹ Previous", Math.max(1, page - 1), "Previous page"),
            el("span", {}, `Page ${count(page)} of ${count(pages)}`),
            button("Next ›", Math.min(pages, page + 1), "Next page"),
            button("Last »", pages, "Last page")
        );
    }

    // --- Tables: contacts, calendar, reminders ------------------------------------------

    function table(view, rows) {
        const columns = view.meta.columns;
        const head = el("tr", {}, columns.map((column) => el("th", { scope: "col" }, column)));
        const body = el("tbody");
        for (const row of rows) {
            const cells = row.cells.map((text, i) => el("td", { "data-label": columns[i] }, text));
            if (row.details && row.details.length) {
                const list = el("dl");
                for (let i = 0; i + 1 < row.details.length; i += 2)
                    list.append(el("dt", {}, row.details[i]), el("dd", {}, row.details[i + 1]));
                cells[0].replaceChildren(
                    el("details", {}, el("summary", {}, row.cells[0] || "(no name)", deletedBadge(row.deleted)), list)
                );
            } else if (row.deleted) cells[0].append(deletedBadge(true));
            body.append(el("tr", { class: row.deleted ? "deleted" : null }, cells));
        }
        return el(
            "table",
            { class: "items", "aria-labelledby": "view-title" },
            el("thead", {}, head),
            body
        );
    }

    // --- Notes and their attachments ----------------------------------------------------

    function noteList(view, rows) {
        const list = el("div", { class: "notes" });
        for (const note of rows) {
            const body = el("div", { class: "body" });
            for (const piece of note.pieces) {
                if (piece.text !== undefined) {
                    body.append(el("div", { class: "text" }, piece.text));
                    continue;
                }
                const picture = piece.preview
                    ? el("img", { src: href(piece.preview), alt: piece.name, loading: "lazy" })
                    : null;
                if (piece.file) body.append(el("p", {}, fileLink(piece.file, picture || piece.name, { class: "attachment" })));
                else body.append(el("p", { class: "attachment" }, picture, piece.name, " (the file was not recovered)"));
            }
            list.append(
                el(
                    "article",
                    { class: note.deleted ? "note deleted" : "note", id: "note-" + note.id },
                    el("h3", {}, note.title || "(no title)", deletedBadge(note.deleted)),
                    el(
                        "p",
                        { class: "meta" },
                        note.folder ? note.folder + " · " : null,
                        note.date ? el("time", {}, note.date) : "no date",
                        note.textFile ? [" · ", fileLink(note.textFile, "text file")] : null
                    ),
                    body
                )
            );
        }
        return list;
    }

    function attachmentGrid(view, rows) {
        const grid = el("ul", { class: "grid" });
        for (const item of rows) {
            const label = item.note ? `${item.name} in the note “${item.note}”` : item.name;
            const picture = item.thumb
                ? el("img", { src: href(item.thumb), alt: label, loading: "lazy", width: 100, height: 100 })
                : noPreview(item.noPreview);
            grid.append(
                el(
                    "li",
                    { class: item.deleted ? "tile deleted" : "tile" },
                    item.file ? fileLink(item.file, picture) : picture,
                    el("span", { class: "name" }, item.name, deletedBadge(item.deleted)),
                    item.note
                        ? el("a", { class: "meta", href: viewHash("notes", new URLSearchParams({ note: item.noteId })) }, item.note)
                        : null
                )
            );
        }
        return grid;
    }

    // --- Photos and the viewer ----------------------------------------------------------

    // The placeholder of a recovered file that has no picture to show, with the reason on hover.
    function noPreview(reason) {
        return el("span", { class: "no-picture", title: reason ? "No preview: " + reason : "No preview" }, "No preview");
    }

    // "Favourites only" and "Hidden only", kept in the address as favorite=1 and hidden=1.
    function markChecks(params) {
        return [
            ["favorite", "favorite-only", " Favourites only"],
            ["hidden", "hidden-only", " Hidden only"],
        ].map(([param, id, text]) =>
            el(
                "label",
                { class: "check" },
                el("input", {
                    type: "checkbox",
                    id,
                    checked: params.get(param) === "1",
                    onchange: (event) => setParam(param, event.target.checked ? "1" : ""),
                }),
                text
            )
        );
    }

    function photoGrid(view, rows, first) {
        const grid = el("ul", { class: "grid" });
        rows.forEach((photo, i) => {
            const label = `${photo.name}, ${photo.date || "date unknown"}`;
            grid.append(
                el(
                    "li",
                    { class: photo.deleted ? "tile deleted" : "tile" },
                    el(
                        "button",
                        { type: "button", class: "open", "aria-label": "Open " + label, onclick: () => openViewer(first + i) },
                        photo.thumb
                            ? el("img", { src: href(photo.thumb), alt: label, loading: "lazy", width: 100, height: 100 })
                            : noPreview(photo.noPreview)
                    ),
                    el(
                        "span",
                        { class: "name" },
                        photo.name,
                        photo.video ? " (video)" : "",
                        deletedBadge(photo.deleted),
                        markBadges(photo)
                    ),
                    el("time", { class: "meta" }, photo.dateUnknown ? "date unknown" : photo.date),
                    el("span", { class: "meta albums" }, photo.albums.join(", "))
                )
            );
        });
        return grid;
    }

    function openViewer(index) {
        const dialog = document.getElementById("viewer");
        const photos = current.matches;
        const photo = photos[index];
        if (!photo) return;
        const move = (step) => () => openViewer((index + step + photos.length) % photos.length);
        let media;
        if (!photo.file) media = el("p", {}, "The original was not recovered.");
        else if (photo.noPreview)
            // Nothing to draw (an edit file, a damaged picture): the original is there all the same.
            media = el("p", { class: "no-preview" }, `No preview: ${photo.noPreview}. The original is recovered; open it with the link below.`);
        else {
            media = photo.video
                ? el("video", { src: href(photo.file), controls: true, preload: "metadata" })
                : el("img", { src: href(photo.file), alt: photo.name });
            // Formats the browser cannot show (HEIC, RAW, some videos) fall back to the thumbnail.
            media.addEventListener(
                "error",
                () =>
                    media.replaceWith(
                        el(
                            "p",
                            {},
                            photo.thumb ? el("img", { src: href(photo.thumb), alt: photo.name, class: "fallback" }) : null,
                            el("br"),
                            "This browser cannot show this file; open it with the link below."
                        )
                    ),
                { once: true }
            );
        }
        const details = el(
            "dl",
            {},
            el("dt", {}, "Date"),
            el(
                "dd",
                {},
                photo.dateUnknown ? "unknown: neither the export nor the picture gives one" : photo.date || "unknown",
                photo.dateSource ? ` (from the ${photo.dateSource})` : ""
            ),
            el("dt", {}, "Size"),
            el("dd", {}, bytes(photo.size)),
            el("dt", {}, "Albums"),
            el("dd", {}, photo.albums.join(", ") || "none"),
            photo.deleted ? [el("dt", {}, "Deleted"), el("dd", {}, "Yes, it was in Recently Deleted")] : null,
            photo.favorite ? [el("dt", {}, "Favourite"), el("dd", {}, "Yes")] : null,
            photo.hidden ? [el("dt", {}, "Hidden"), el("dd", {}, "Yes, it was in the Hidden album")] : null
        );
        dialog.replaceChildren(
            el("h2", { id: "viewer-title" }, photo.name, deletedBadge(photo.deleted), markBadges(photo)),
            el("div", { class: "media" }, media),
            details,
            el(
                "p",
                { class: "actions" },
                photo.file ? fileLink(photo.file, "Open the original") : null,
                el("button", { type: "button", onclick: move(-1) }, "‹ Previous"),
                el("button", { type: "button", onclick: move(1) }, "Next ›"),
                el("button", { type: "button", class: "close", onclick: () => dialog.close() }, "Close")
            )
        );
        dialog.onkeydown = (event) => {
            if (event.key === "ArrowLeft") move(-1)();
            else if (event.key === "ArrowRight") move(1)();
        };
        if (!dialog.open) dialog.showModal();
        dialog.querySelector(".close").focus();
    }

    // --- Navigation ---------------------------------------------------------------------

    function show() {
        const { key, params } = readHash();
        const view = views.get(key) || null;
        current = { key, view, params, matches: [] };
        const main = document.getElementById("main");
        main.replaceChildren();
        markTab(key);
        if (view) renderView(main, key, view);
        else renderOverview(main);
        document.title = (view ? view.meta.title + " — " : "") + "iCloud recovery report";
        refresh();
    }

    function start() {
        renderHeader();
        show();
        window.addEventListener("hashchange", show);
        document.documentElement.dataset.ready = "1";
        performance.mark("report-ready");
    }

    document.addEventListener("DOMContentLoaded", start);
    return api;
})();
