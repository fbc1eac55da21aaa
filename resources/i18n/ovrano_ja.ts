<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>CEventsView</name>
    <message>
        <source>Time</source>
        <translation>時刻</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>種類</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>強さ</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>クリップ</translation>
    </message>
</context>
<context>
    <name>CExportProgressDlg</name>
    <message>
        <source>Exporting video</source>
        <translation>動画を書き出しています</translation>
    </message>
    <message>
        <source>Starting...</source>
        <translation>開始しています...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>%1 % done, about %2 s left</source>
        <translation>%1 % 完了、残り約 %2 秒</translation>
    </message>
    <message>
        <source>%1 % done</source>
        <translation>%1 % 完了</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>キャンセルしています...</translation>
    </message>
</context>
<context>
    <name>CExportVideoDlg</name>
    <message>
        <source>Export video</source>
        <translation>動画の書き出し</translation>
    </message>
    <message>
        <source>Front camera only</source>
        <translation>フロントカメラのみ</translation>
    </message>
    <message>
        <source>Picture in picture</source>
        <translation>ピクチャー・イン・ピクチャー</translation>
    </message>
    <message>
        <source>Side by side</source>
        <translation>左右に並べる</translation>
    </message>
    <message>
        <source>One above the other</source>
        <translation>上下に並べる</translation>
    </message>
    <message>
        <source>Grid of four</source>
        <translation>4 画面（2 x 2）</translation>
    </message>
    <message>
        <source>Cross of four</source>
        <translation>4 画面（十字）</translation>
    </message>
    <message>
        <source>Layout</source>
        <translation>レイアウト</translation>
    </message>
    <message>
        <source>1080p</source>
        <translation>1080p</translation>
    </message>
    <message>
        <source>720p</source>
        <translation>720p</translation>
    </message>
    <message>
        <source>As the front camera</source>
        <translation>フロントカメラと同じ</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>速さ優先</translation>
    </message>
    <message>
        <source>Balanced</source>
        <translation>標準</translation>
    </message>
    <message>
        <source>Small file</source>
        <translation>小さいファイル</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>画質</translation>
    </message>
    <message>
        <source>km/h</source>
        <translation>km/h</translation>
    </message>
    <message>
        <source>mph</source>
        <translation>mph</translation>
    </message>
    <message>
        <source>Speed unit</source>
        <translation>速度の単位</translation>
    </message>
    <message>
        <source>Read-outs</source>
        <translation>表示項目</translation>
    </message>
    <message>
        <source>Clock</source>
        <translation>日時</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速度</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>位置</translation>
    </message>
    <message>
        <source>Heading</source>
        <translation>方位</translation>
    </message>
    <message>
        <source>G-force</source>
        <translation>G センサー</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>イベント</translation>
    </message>
    <message>
        <source>Track map</source>
        <translation>走行軌跡</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>書き出し</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>MP4 files (*.mp4)</source>
        <translation>MP4 ファイル (*.mp4)</translation>
    </message>
</context>
<context>
    <name>CVideoExport</name>
    <message>
        <source>Video not exported</source>
        <translation>動画を書き出せませんでした</translation>
    </message>
    <message>
        <source>Exporting video...</source>
        <translation>動画を書き出しています...</translation>
    </message>
    <message>
        <source>Video exported</source>
        <translation>動画を書き出しました</translation>
    </message>
    <message>
        <source>Export cancelled</source>
        <translation>書き出しをキャンセルしました</translation>
    </message>
</context>
<context>
    <name>CListCtrlOp</name>
    <message>
        <source>Date</source>
        <translation>日付</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>Kind</source>
        <comment>list header over the kinds while every kind is listed</comment>
        <translation>ALL</translation>
    </message>
    <message>
        <source>Kind: click to choose which recordings are listed</source>
        <translation>種類：クリックして一覧に表示する録画を選びます</translation>
    </message>
</context>
<context>
    <name>CTelemetryGraph</name>
    <message>
        <source>G-force: three axes or magnitude</source>
        <translation>G センサー：3 軸または大きさ</translation>
    </message>
    <message>
        <source>Save the GPS track (Ctrl+E)</source>
        <translation>GPS の軌跡を保存 (Ctrl+E)</translation>
    </message>
</context>
<context>
    <name>CVelaPlayerDlg2</name>
    <message>
        <source>Save JPEG File</source>
        <translation>JPEG ファイルの保存</translation>
    </message>
    <message>
        <source>JPG files (*.jpg)</source>
        <translation>JPG ファイル (*.jpg)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>すべてのファイル (*.*)</translation>
    </message>
    <message>
        <source>Choose a folder</source>
        <translation>フォルダーを選択する</translation>
    </message>
    <message>
        <source>Double-click a recording in the list to play it</source>
        <translation>一覧の録画をダブルクリックすると再生します</translation>
    </message>
    <message>
        <source>Open a folder of recordings to begin</source>
        <translation>録画のフォルダーを開いてください</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>再生</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>キャプチャー</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>バックアップ</translation>
    </message>
    <message>
        <source>Export video…</source>
        <translation>動画の書き出し…</translation>
    </message>
    <message>
        <source>No events on this card</source>
        <translation>このカードにイベントはありません</translation>
    </message>
    <message>
        <source>The clip is no longer listed</source>
        <translation>このクリップは一覧にありません</translation>
    </message>
    <message>
        <source>Trip timeline</source>
        <translation>走行全体の時間軸</translation>
    </message>
    <message>
        <source>Read-outs on the picture</source>
        <translation>映像に走行情報を表示</translation>
    </message>
    <message>
        <source>Read-outs off</source>
        <translation>走行情報の表示オフ</translation>
    </message>
    <message>
        <source>Show read-outs</source>
        <translation>走行情報を表示</translation>
    </message>
    <message>
        <source>Hide read-outs</source>
        <translation>走行情報を隠す</translation>
    </message>
    <message>
        <source>Clip timeline</source>
        <translation>クリップの時間軸</translation>
    </message>
    <message>
        <source>Section from %1</source>
        <translation>区間の開始 %1</translation>
    </message>
    <message>
        <source>Section to %1</source>
        <translation>区間の終了 %1</translation>
    </message>
    <message>
        <source>Save Section</source>
        <translation>区間の保存</translation>
    </message>
    <message>
        <source>QuickTime files (*.mov)</source>
        <translation>QuickTime ファイル (*.mov)</translation>
    </message>
    <message>
        <source>Saving section...</source>
        <translation>区間を保存しています...</translation>
    </message>
    <message>
        <source>Section not saved</source>
        <translation>区間を保存できませんでした</translation>
    </message>
    <message>
        <source>The marked piece lies in other files</source>
        <translation>マークした区間は他のファイルにあります</translation>
    </message>
    <message>
        <source>Section saved</source>
        <translation>区間を保存しました</translation>
    </message>
    <message>
        <source>No GPS track</source>
        <translation>GPS の軌跡がありません</translation>
    </message>
    <message>
        <source>Save GPS Track</source>
        <translation>GPS の軌跡の保存</translation>
    </message>
    <message>
        <source>GPX files (*.gpx)</source>
        <translation>GPX ファイル (*.gpx)</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV ファイル (*.csv)</translation>
    </message>
    <message>
        <source>GPS track saved</source>
        <translation>GPS の軌跡を保存しました</translation>
    </message>
    <message>
        <source>GPS track not saved</source>
        <translation>GPS の軌跡を保存できませんでした</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>A card with recordings was put in: %1</source>
        <translation>録画のあるカードが挿入されました: %1</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 は既に存在します。
置き換えますか？</translation>
    </message>
</context>
<context>
    <name>ThemeText</name>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Delete all</source>
        <translation>すべて削除</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>全画面表示</translation>
    </message>
    <message>
        <source>Open a folder</source>
        <translation>フォルダーを開く</translation>
    </message>
    <message>
        <source>Play / pause</source>
        <translation>再生 / 一時停止</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Previous recording</source>
        <translation>前の録画</translation>
    </message>
    <message>
        <source>Next recording</source>
        <translation>次の録画</translation>
    </message>
    <message>
        <source>Magnifier on / off</source>
        <translation>拡大鏡 オン / オフ</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>拡大</translation>
    </message>
    <message>
        <source>Brighten dark pictures</source>
        <translation>暗い映像を明るくする</translation>
    </message>
    <message>
        <source>Save the picture</source>
        <translation>画像を保存</translation>
    </message>
    <message>
        <source>Delete the selected recording</source>
        <translation>選択した録画を削除</translation>
    </message>
    <message>
        <source>Delete all listed recordings</source>
        <translation>一覧のすべての録画を削除</translation>
    </message>
    <message>
        <source>Sound on / off</source>
        <translation>音声 オン / オフ</translation>
    </message>
    <message>
        <source>Normal speed</source>
        <translation>標準速度</translation>
    </message>
    <message>
        <source>GPS map on / off</source>
        <translation>GPS 地図 オン / オフ</translation>
    </message>
    <message>
        <source>Show / hide the file list</source>
        <translation>ファイル一覧の表示 / 非表示</translation>
    </message>
    <message>
        <source>All cameras</source>
        <translation>すべてのカメラ</translation>
    </message>
    <message>
        <source>Camera 1</source>
        <translation>カメラ 1</translation>
    </message>
    <message>
        <source>Camera 2</source>
        <translation>カメラ 2</translation>
    </message>
    <message>
        <source>Camera 3</source>
        <translation>カメラ 3</translation>
    </message>
    <message>
        <source>Camera 4</source>
        <translation>カメラ 4</translation>
    </message>
    <message>
        <source>Play position</source>
        <translation>再生位置</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>Playback speed</source>
        <translation>再生速度</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>緯度</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>経度</translation>
    </message>
    <message>
        <source>Close the map</source>
        <translation>地図を閉じる</translation>
    </message>
    <message>
        <source>Follow the position</source>
        <translation>現在地に追従</translation>
    </message>
    <message>
        <source>The viewer that is already running does not answer.\nTry again once it does.</source>
        <translation>すでに起動しているビューアが応答しません。\n応答するようになってから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>The recording is no longer there.\nThe card may have been removed.</source>
        <translation>録画が見つかりません。\nカードが取り外された可能性があります。</translation>
    </message>
    <message>
        <source>This recording cannot be played.\nThe file is damaged or not a video.</source>
        <translation>この録画は再生できません。\nファイルが壊れているか、動画ではありません。</translation>
    </message>
    <message>
        <source>The recording could not be opened.\nCheck that the card is readable.</source>
        <translation>録画を開けませんでした。\nカードが読み取れるか確認してください。</translation>
    </message>
    <message>
        <source>The recording was deleted.</source>
        <translation>録画を削除しました。</translation>
    </message>
    <message>
        <source>Delete the selected recording?\nThis cannot be undone.</source>
        <translation>選択した録画を削除しますか？\n元に戻すことはできません。</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
</context>
</TS>
