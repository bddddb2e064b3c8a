/*
 * Holds the report page's fixed text as string constants: a style sheet and two scripts. They work
 * through names shared with the page's markup, so a class, id or data attribute renamed on one
 * side must be renamed on the other. The main script looks up cards and blocks once, as it runs,
 * so it has to come after them in the page. From then on clicks and the player's time updates both
 * go through one function that moves the "current" class. Both scripts leave their outcome as
 * attributes on the root element.
 */
#include "output/report_style.h"

namespace shotscene_internal {

// The raw string ends at the first closing parenthesis followed by a double quote, so no rule may
// contain that pair. Colours in :root are shared by strip and legend, but some swatches spell them
// out: rgba(31,157,85,.35) is --grad, #1f9d55, and must be changed along with it. The swatches'
// !important is needed because ".legend i" is more specific than a single class: without it the
// cut's 3px width would lose to 14px. Labels ignore the pointer so that a click reaches the band
// or block beneath them.
const char kReportStyle[] = R"(
:root{--ink:#1d232b;--muted:#5b6673;--line:#d5dae0;--paper:#f4f6f8;--card:#fff;--cut:#d1342f;--grad:#1f9d55;--rej:#e07b00;--flash:#7b3fc4;--blockA:#4a6fa5;--blockB:#7f9cc7;--bandA:#26405f;--bandB:#55718f}
*{box-sizing:border-box}
body{margin:0;font:14px/1.4 "DejaVu Sans",system-ui,sans-serif;color:var(--ink);background:var(--paper)}
header{padding:14px 20px 6px}
h1{margin:0;font-size:20px;word-break:break-all}
.summary{margin:4px 0 0;color:var(--muted)}
#overview{position:sticky;top:0;z-index:2;background:var(--paper);padding:6px 20px 8px;border-bottom:1px solid var(--line)}
.strip-scroll{overflow-x:auto;padding-bottom:2px}
svg.strip{display:block;width:100%;height:232px;background:var(--card);border:1px solid var(--line);border-radius:4px}
.band{cursor:pointer}.bandA{fill:var(--bandA)}.bandB{fill:var(--bandB)}
.band-label{fill:#fff;font-size:11px;pointer-events:none}
.block{stroke:#fff;stroke-width:1;cursor:pointer}.blockA{fill:var(--blockA)}.blockB{fill:var(--blockB)}
.block.current{fill:#f2c14e}
.block-label{fill:#fff;font-size:10px;pointer-events:none}
.zone{fill:#f9fafb}
.curve-fill{fill:#cfd8e3}.curve{fill:none;stroke:#34495e;stroke-width:1.2px}
.cut{stroke:var(--cut);stroke-width:2px}
.gradual{fill:var(--grad);fill-opacity:.28;stroke:var(--grad);stroke-width:1.5px}
.rejected{fill:var(--rej);fill-opacity:.55;stroke:var(--rej);stroke-width:1px}
.flash{fill:var(--flash);stroke:#fff;stroke-width:1px}
.dropped{stroke:#6b7785;stroke-width:1.5px;stroke-dasharray:3 2}
.vote-zone{fill:#fbfbfd}.vote-line{fill:none;stroke:#8a96a3;stroke-width:1px}
.vote-limit{stroke:var(--cut);stroke-width:1px;stroke-dasharray:4 3}.vote-limit-label{fill:var(--cut);font-size:9px}
.vote{stroke:#fff;stroke-width:1px}.vote-joined{fill:#55718f}.vote-border{fill:var(--cut)}
.vote-figure{fill:var(--muted);font-size:9px}.vote-figure.vote-border{fill:var(--cut);font-weight:bold}
.tick{stroke:#9aa5b1;stroke-width:1px}.tick-label{fill:var(--muted);font-size:10px}
.legend{display:flex;flex-wrap:wrap;gap:4px 16px;margin:6px 0 0;padding:0;list-style:none;color:var(--muted);font-size:12px}
.legend i{display:inline-block;width:14px;height:10px;margin-right:5px;vertical-align:-1px;border-radius:2px}
.sw-band{background:var(--bandA)}.sw-curve{background:#cfd8e3;border-top:2px solid #34495e}.sw-block{background:var(--blockA)}.sw-cut{background:var(--cut);width:3px!important}
.sw-grad{background:rgba(31,157,85,.35);border:1.5px solid var(--grad)}.sw-rej{background:rgba(224,123,0,.6);height:5px!important;vertical-align:2px!important}
.sw-flash{background:var(--flash);border-radius:50%!important;width:10px!important}
.sw-dropped{border-left:2px dashed #6b7785;width:3px!important;border-radius:0!important}
.sw-vote{background:#55718f;border-radius:50%!important;width:8px!important;height:8px!important}
main{padding:4px 20px 40px}
.scene{content-visibility:auto;contain-intrinsic-size:auto 420px;background:var(--card);border:1px solid var(--line);border-radius:6px;margin:14px 0;padding:10px 14px 14px}
.scene h2{margin:0 0 8px;font-size:16px}
.scene .meta{font-weight:normal;color:var(--muted);font-size:13px;margin-left:8px}
.caption{color:var(--muted);font-size:11px;text-transform:uppercase;letter-spacing:.05em;margin:2px 0 4px}
.scene-keyframes{display:flex;gap:6px;flex-wrap:wrap;margin-bottom:10px}
.scene-keyframes img{width:120px;height:68px;object-fit:contain;background:#000;border-radius:3px;display:block}
.cards{display:flex;flex-wrap:wrap;gap:10px}
.card{display:block;width:172px;padding:6px;border:1px solid var(--line);border-radius:5px;background:#fbfcfd;color:inherit;text-decoration:none;cursor:pointer}
.card:hover,.card.current{border-color:#f2a900;box-shadow:0 0 0 2px #f2c14e}
.card img,.nothumb{display:block;width:160px;height:90px;object-fit:contain;border-radius:3px;background:#000}
.nothumb{background:#ccd3db}
.nothumb{height:90px;line-height:90px;text-align:center;color:var(--muted);font-size:12px}
.card strong{display:block;margin-top:4px}
.card span{display:block;color:var(--muted);font-size:12px}
details{margin:14px 0}summary{cursor:pointer;color:var(--muted)}
table{border-collapse:collapse;margin-top:6px;font-size:12px;background:var(--card)}
td,th{border:1px solid var(--line);padding:2px 8px;text-align:left}
#player-box{position:fixed;right:16px;bottom:16px;z-index:3;width:300px;background:#000;border-radius:6px;box-shadow:0 4px 18px rgba(0,0,0,.35);padding:4px}
#player-box video{display:block;width:100%}
#player-close{position:absolute;top:-10px;right:-10px;width:24px;height:24px;border:0;border-radius:50%;background:#fff;color:var(--ink);font-size:16px;line-height:24px;cursor:pointer;box-shadow:0 1px 4px rgba(0,0,0,.4)}
#player-note{margin:4px 0 0;color:var(--muted);font-size:12px}
)";

// Each message is appended to what the attribute already holds, so a later error does not hide the
// first: "a" and then "b" leave "a; b; ". While nothing has failed the attribute does not exist,
// and the empty string stands in for it. The handler returns nothing, so the browser still reports
// the error in its own way. The literals join into one line without breaks, so every statement
// needs its semicolon.
const char kReportErrorCatcher[] =
    "window.onerror=function(m){var e=document.documentElement;"
    "e.setAttribute('data-script-errors',(e.getAttribute('data-script-errors')||'')+m+'; ');};";

// Line breaks matter here, since a // comment stands inside the script. shotAt needs the cards in
// order of start time and finds the last start at or before t, with a millisecond's grace: with
// starts 0, 4 and 9.5, t = 3.9995 gives the second shot. Rounding mid up keeps the loop from
// sticking when hi is lo + 1. Clicks mark and scroll even without a player; seeking waits for
// loadedmetadata. data-shot is tested before data-scene, so an element with both counts as a shot.
// data-script is set last, so it is missing if an earlier statement threw.
const char kReportScript[] = R"(
(function(){
var root=document.documentElement,box=document.getElementById('player-box'),player=document.getElementById('player'),note=document.getElementById('player-note');
var playable=false,cards={},blocks={},starts=[],current=null;
Array.prototype.forEach.call(document.querySelectorAll('.card'),function(c){cards[c.getAttribute('data-shot')]=c;starts.push([parseFloat(c.getAttribute('data-start')),c.getAttribute('data-shot')]);});
Array.prototype.forEach.call(document.querySelectorAll('.block'),function(b){blocks[b.getAttribute('data-shot')]=b;});
function mark(shot){if(shot===current)return;[cards[current],blocks[current]].forEach(function(e){if(e)e.classList.remove('current');});current=shot;[cards[shot],blocks[shot]].forEach(function(e){if(e)e.classList.add('current');});}
function shotAt(t){var lo=0,hi=starts.length-1;if(hi<0)return null;while(lo<hi){var mid=(lo+hi+1)>>1;if(starts[mid][0]<=t+1e-3)lo=mid;else hi=mid-1;}return starts[lo][1];}
if(player){
player.addEventListener('loadedmetadata',function(){playable=true;root.setAttribute('data-video','playable');note.textContent='Click a shot card or a block of the strip to play the video from there.';});
player.addEventListener('error',function(){box.hidden=true;root.setAttribute('data-video','unplayable');note.textContent='The video beside this page cannot be played here; everything else is in the page.';});
document.getElementById('player-close').addEventListener('click',function(){player.pause();box.hidden=true;});
player.addEventListener('timeupdate',function(){var s=shotAt(player.currentTime);if(s)mark(s);});
}
document.addEventListener('click',function(e){
var el=e.target.closest?e.target.closest('[data-start]'):null;if(!el)return;e.preventDefault();
var shot=el.getAttribute('data-shot'),scene=el.getAttribute('data-scene');
if(shot){mark(shot);if(el.classList.contains('block')&&cards[shot])cards[shot].scrollIntoView({block:'center'});else if(blocks[shot])blocks[shot].scrollIntoView({block:'nearest',inline:'center'});}
else if(scene){var s=document.getElementById('scene-'+scene);if(s)s.scrollIntoView();}
if(playable){box.hidden=false;player.currentTime=parseFloat(el.getAttribute('data-start'));var p=player.play();if(p&&p.catch)p.catch(function(){});}
});
// What the browser built, for whoever checks the page without looking at it.
root.setAttribute('data-built',document.querySelectorAll('.card').length+' cards, '+document.querySelectorAll('section.scene').length+' scenes, '+document.querySelectorAll('.mark').length+' marks');
root.setAttribute('data-script','ran');
})();
)";

}  // namespace shotscene_internal
