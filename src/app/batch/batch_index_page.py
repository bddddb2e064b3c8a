"""catalogue.html: one self-contained page over the catalogue, in the look
of the report page and under its content security policy (nothing is
loaded from anywhere; pictures are inline). One row per video: its name
(a link to its report page where it has one), a strip of its shots (its
keyframes' pictures where it has them, else its shots and scenes drawn as
the report page draws them), counts, duration and outcome; a filter box
and sorting by any column. `#filter=TEXT&sort=COLUMN` in the address
fills both in. Every name on the page is escaped."""

import base64
import html
import os
import urllib.parse

from batch_joblog import write_replacing
from batch_rules import base_path, shown

PAGE = "catalogue.html"
# The drawn strip's width in pixels: shot borders are kept to one a pixel column.
STRIP_WIDTH = 240

# The report page's own policy.
POLICY = ("default-src 'none'; img-src data:; media-src 'self' file:; style-src 'unsafe-inline'; "
          "script-src 'unsafe-inline'")

STYLE = """
:root{--ink:#1d232b;--muted:#5b6673;--line:#d5dae0;--paper:#f4f6f8;--card:#fff;--blockA:#4a6fa5;--blockB:#7f9cc7;--bandA:#26405f;--bandB:#55718f;--bad:#d1342f;--good:#1f9d55;--open:#e07b00}
*{box-sizing:border-box}
body{margin:0;font:14px/1.4 "DejaVu Sans",system-ui,sans-serif;color:var(--ink);background:var(--paper)}
header{position:sticky;top:0;z-index:2;background:var(--paper);padding:14px 20px 8px;border-bottom:1px solid var(--line)}
h1{margin:0;font-size:20px}.summary,#shown{margin:4px 0 0;color:var(--muted)}
#filter{font:inherit;padding:3px 8px;width:28em;max-width:100%;border:1px solid var(--line);border-radius:4px;margin-right:10px}
main{padding:8px 20px 40px}
table{border-collapse:collapse;background:var(--card);border:1px solid var(--line);width:100%;table-layout:fixed}
th,td{border-bottom:1px solid var(--line);padding:3px 8px;text-align:left;vertical-align:middle;overflow:hidden}
th{cursor:pointer;user-select:none;color:var(--muted);font-weight:normal;background:#fbfcfd}
th[aria-sort=ascending]:after{content:" \\25b2"}th[aria-sort=descending]:after{content:" \\25bc"}
td.name{word-break:break-all}td.name a{color:var(--bandA)}.folder{display:block;color:var(--muted);font-size:12px}
td.num{text-align:right;font-variant-numeric:tabular-nums}
td.strip img,td.strip canvas{display:block;height:28px;max-width:100%;border-radius:3px}
td.strip canvas{width:240px;background:var(--card);border:1px solid var(--line)}
.completed{color:var(--good)}.failed{color:var(--bad)}.unfinished,.waiting,.not-run{color:var(--open)}
.reason{display:block;color:var(--muted);font-size:12px}
col.c-name{width:34%}col.c-strip{width:260px}col.c-n{width:7%}col.c-outcome{width:20%}
"""

ERROR_CATCHER = ("window.onerror=function(m){var e=document.documentElement;"
                 "e.setAttribute('data-script-errors',(e.getAttribute('data-script-errors')||'')+m+'; ');};")

SCRIPT = """
(function(){
var root=document.documentElement,body=document.querySelector('#videos tbody'),box=document.getElementById('filter'),
count=document.getElementById('shown'),heads=document.querySelectorAll('th[data-key]'),
rows=Array.prototype.slice.call(body.rows),style=getComputedStyle(root);
function colour(name){return style.getPropertyValue(name).trim();}
function draw(c){
 if(c.getAttribute('data-drawn'))return;c.setAttribute('data-drawn','1');
 var g=c.getContext('2d'),w=c.width,h=c.height,cuts=(c.getAttribute('data-shots')||'').split(' ').map(Number),
 bands=(c.getAttribute('data-scenes')||'').split(' ').map(Number),i;
 function spans(ends,top,height,a,b){var from=0;for(i=0;i<ends.length;i++){var to=ends[i];g.fillStyle=i%2?b:a;g.fillRect(from,top,Math.max(to-from,1),height);from=to;}}
 spans(bands,0,h/3,colour('--bandA'),colour('--bandB'));spans(cuts,h/3+1,h-h/3-1,colour('--blockA'),colour('--blockB'));
}
var canvases=document.querySelectorAll('canvas[data-shots]');
if('IntersectionObserver' in window){
 var seen=new IntersectionObserver(function(entries){entries.forEach(function(e){if(e.isIntersecting){draw(e.target);seen.unobserve(e.target);}});});
 Array.prototype.forEach.call(canvases,function(c){seen.observe(c);});
}else{Array.prototype.forEach.call(canvases,draw);}
function filter(){
 var words=box.value.toLowerCase().split(/\\s+/).filter(Boolean),shown=0;
 rows.forEach(function(r){var name=r.getAttribute('data-name'),hit=words.every(function(w){return name.indexOf(w)>=0;});r.hidden=!hit;if(hit)shown++;});
 count.textContent=shown+' of '+rows.length+' videos';root.setAttribute('data-shown',shown+' of '+rows.length);
}
function sort(key,down){
 var numeric=key!=='name'&&key!=='outcome';
 rows.sort(function(a,b){var x=a.getAttribute('data-'+key),y=b.getAttribute('data-'+key),d;
  if(numeric){x=x===''?-1:parseFloat(x);y=y===''?-1:parseFloat(y);d=x-y;}else{d=x<y?-1:x>y?1:0;}
  if(d===0)d=a.getAttribute('data-order')-b.getAttribute('data-order');return down?-d:d;});
 var all=document.createDocumentFragment();rows.forEach(function(r){all.appendChild(r);});body.appendChild(all);
 Array.prototype.forEach.call(heads,function(th){th.setAttribute('aria-sort',th.getAttribute('data-key')===key?(down?'descending':'ascending'):'none');});
 root.setAttribute('data-sorted',key+(down?' descending':' ascending'));
}
Array.prototype.forEach.call(heads,function(th){th.addEventListener('click',function(){
 var key=th.getAttribute('data-key');sort(key,th.getAttribute('aria-sort')==='ascending');});});
box.addEventListener('input',filter);
var asked={};location.hash.replace(/^#/,'').split('&').forEach(function(p){var kv=p.split('=');if(kv[0])asked[kv[0]]=decodeURIComponent(kv[1]||'');});
if(asked.filter)box.value=asked.filter;
if(asked.sort){var down=asked.sort.charAt(0)==='-',key=asked.sort.replace(/^-/,'');if(document.querySelector('th[data-key="'+key+'"]'))sort(key,down);}
filter();
root.setAttribute('data-script','ran');
})();
"""

COLUMNS = (("name", "video", "c-name"), ("strip", "shots and scenes", "c-strip"), ("shots", "shots", "c-n"),
           ("scenes", "scenes", "c-n"), ("duration", "duration", "c-n"), ("outcome", "outcome", "c-outcome"))


def clock(seconds):
    if seconds is None:
        return "-"
    total = int(seconds + 0.5)
    return "%d:%02d:%02d" % (total // 3600, total // 60 % 60, total % 60)


def attribute(value):
    return html.escape("" if value is None else str(value), quote=True)


def link_to(page, folder):
    """The page's address relative to the index page, each byte of its name kept."""
    relative = os.path.relpath(os.fsencode(page), os.fsencode(folder))
    return urllib.parse.quote(relative, safe=b"/")


def columns_at(frames, frame_count):
    """The pixel columns where spans of the strip end, one each at most."""
    ends = []
    for last in frames:
        column = round(last * STRIP_WIDTH / frame_count)
        if not ends or column > ends[-1]:
            ends.append(column)
    return " ".join(str(column) for column in ends)


def strip_cell(video, strips, shot_ends, scene_ends):
    picture = strips.get(video["video_id"])
    if picture is not None:
        return '<img src="data:image/jpeg;base64,%s" alt="">' % base64.b64encode(picture).decode("ascii")
    frames = video["frame_count"] or 0
    if frames <= 0 or not shot_ends.get(video["video_id"]):
        return ""
    return '<canvas width="%d" height="24" data-shots="%s" data-scenes="%s"></canvas>' % (
        STRIP_WIDTH, columns_at(shot_ends[video["video_id"]], frames),
        columns_at(scene_ends.get(video["video_id"], []), frames))


def video_row(order, video, folder, strips, shot_ends, scene_ends):
    path = os.fsdecode(video["path_bytes"])
    name = shown(os.path.basename(path))
    where = shown(os.path.dirname(path))
    label = html.escape(name)
    if video["report_page"]:
        page = base_path(os.fsdecode(video["analysed_bytes"])) + "_report.html"
        label = '<a href="%s">%s</a>' % (attribute(link_to(page, folder)), label)
    outcome = video["outcome"]
    reason = video["reason"] or ("" if outcome == "completed" else video["exit_code"])
    cells = ['<td class="name">%s<span class="folder">%s</span></td>' % (label, html.escape(where)),
             '<td class="strip">%s</td>' % strip_cell(video, strips, shot_ends, scene_ends),
             '<td class="num">%s</td>' % ("-" if video["shots"] is None else video["shots"]),
             '<td class="num">%s</td>' % ("-" if video["scenes"] is None else video["scenes"]),
             '<td class="num">%s</td>' % clock(video["duration_seconds"]),
             '<td class="outcome %s">%s%s</td>' % (outcome.replace(" ", "-"), html.escape(outcome),
                                                   '<span class="reason">%s</span>' % html.escape(shown(reason))
                                                   if reason else "")]
    data = {"order": order, "name": shown(path).lower(), "shots": video["shots"], "scenes": video["scenes"],
            "duration": "" if video["duration_seconds"] is None else "%.3f" % video["duration_seconds"],
            "outcome": outcome}
    return "<tr%s>%s</tr>\n" % ("".join(' data-%s="%s"' % (k, attribute("" if v is None else v))
                                        for k, v in data.items()), "".join(cells))


def index_page(db, folder):
    """The page's text from the catalogue's database."""
    db_rows = db.execute("SELECT video_id, path_bytes, frame_count, duration_seconds, outcome, exit_code, reason, "
                         "shots, scenes, report_page, analysed_bytes FROM videos ORDER BY path").fetchall()
    names = ("video_id", "path_bytes", "frame_count", "duration_seconds", "outcome", "exit_code", "reason",
             "shots", "scenes", "report_page", "analysed_bytes")
    videos = [dict(zip(names, row)) for row in db_rows]
    strips = {video_id: bytes(jpeg) for video_id, jpeg in db.execute("SELECT video_id, jpeg FROM strips")}
    shot_ends, scene_ends = {}, {}
    for table, ends in (("shots", shot_ends), ("scenes", scene_ends)):
        for video_id, last in db.execute("SELECT video_id, last_frame FROM %s ORDER BY video_id, last_frame" % table):
            ends.setdefault(video_id, []).append(last)
    outcomes = {}
    for v in videos:
        outcomes[v["outcome"]] = outcomes.get(v["outcome"], 0) + 1
    counts = " \u00b7 ".join("%d %s" % (outcomes[word], word) for word in
                             ("completed", "failed", "unfinished", "not run", "waiting") if word in outcomes)
    shots = sum(v["shots"] or 0 for v in videos)
    scenes = sum(v["scenes"] or 0 for v in videos)
    seconds = sum(v["duration_seconds"] or 0 for v in videos)
    title = "Catalogue \u2014 %d video%s" % (len(videos), "" if len(videos) == 1 else "s")
    parts = ['<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">\n'
             '<meta http-equiv="Content-Security-Policy" content="%s">\n'
             '<meta name="viewport" content="width=device-width, initial-scale=1">\n<title>%s</title>\n'
             '<script>%s</script>\n<style>%s</style></head>\n<body>\n' % (POLICY, html.escape(title), ERROR_CATCHER,
                                                                        STYLE),
             '<header><h1>%s</h1><p class="summary">%s \u00b7 %d shots \u00b7 %d scenes \u00b7 %s of video</p>\n'
             '<p><input id="filter" type="search" placeholder="Filter by name" aria-label="Filter by name" '
             'autocomplete="off"><span id="shown">%d of %d videos</span></p></header>\n'
             % (html.escape(title), counts, shots, scenes, clock(seconds), len(videos), len(videos)),
             '<main><table id="videos"><colgroup>%s</colgroup><thead><tr>%s</tr></thead><tbody>\n' % (
                 "".join('<col class="%s">' % css for _, _, css in COLUMNS),
                 "".join('<th data-key="%s" aria-sort="none">%s</th>' % (key, label) if key != "strip"
                         else "<th>%s</th>" % label for key, label, _ in COLUMNS))]
    parts += [video_row(order, video, folder, strips, shot_ends, scene_ends) for order, video in enumerate(videos)]
    parts.append("</tbody></table></main>\n<script>%s</script>\n</body></html>\n" % SCRIPT)
    return "".join(parts)


def write_index_page(db, folder):
    write_replacing(os.path.join(folder, PAGE), index_page(db, folder).encode("utf-8", "surrogateescape"))
