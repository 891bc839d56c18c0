-- Items a host script puts into a survivor's inventory are told to the survivor's player script,
-- whose client shows a pickup row for each: ReportItemsGained( player, { { uuid = text, quantity =
-- n }, ... } ). Nothing is told of an empty list or a missing player.
function ReportItemsGained( player, items )
	if player ~= nil and type( items ) == "table" and #items > 0 then
		bv.event.sendToPlayer( player, "sv_e_onItemsGained", items )
	end
end
